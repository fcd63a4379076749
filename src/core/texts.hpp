#pragma once
// The French sentences several modules answer, and the machine markers the
// front end recognises at the start of an error. A text used by one module
// stays beside its handler; a text two modules share lives here.
#include <string_view>

namespace qzn::texts {

// Session refusals: the store's own lookup and the staff/capability guards.
inline constexpr std::string_view kSessionExpired = "Session expirée, reconnecte-toi";
inline constexpr std::string_view kSessionInvalid = "Session invalide.";
// An account a write is aimed at that is gone, being deleted or never was.
inline constexpr std::string_view kUserNotFound = "Utilisateur introuvable";

// Account texts that several sign-in and account modules answer.
inline constexpr std::string_view kEmailAlreadyUsed = "Cet email est déjà associé à un compte";
// An address the database would take for the owner's: no account has it,
// and none may (the owner's own account could no longer be registered).
inline constexpr std::string_view kEmailReserved = "Cette adresse email est réservée.";
// An address or a user name holding a character shown as nothing or turning
// the text around (U+202E), or written in a compatibility form.
inline constexpr std::string_view kEmailInvisibleCharacter =
    "Cet email contient un caractère invisible ou qui inverse le sens du texte.";
inline constexpr std::string_view kUsernameInvisibleCharacter =
    "Ce pseudo contient un caractère invisible ou qui inverse le sens du texte.";
inline constexpr std::string_view kEmailCompatibilityForm =
    "Écris ton email avec des caractères ordinaires (sans pleine chasse, ligature ni exposant).";
inline constexpr std::string_view kUsernameCompatibilityForm =
    "Écris ton pseudo avec des caractères ordinaires (sans pleine chasse, ligature ni exposant).";
inline constexpr std::string_view kEmailAndPasswordRequired = "Email et mot de passe requis";

// Labels for db_step ("{label}: {cause}"). French sets a space before the
// colon, so these labels end with one: "Erreur base de données : {cause}".
inline constexpr std::string_view kDatabaseErrorLabel = "Erreur base de données ";
inline constexpr std::string_view kPasswordUpdateLabel = "Erreur mise à jour mot de passe ";

// A limit (an hourly allowance, a lock after failed codes, a sign-in
// throttle) whose count cannot be read: the request waits, it never passes
// uncounted.
inline constexpr std::string_view kLimitCheckUnavailable =
    "Vérification de la limite impossible pour le moment, réessaie dans un instant.";

// A client whose layout of a shared table a newer release took away.
inline constexpr std::string_view kNewerReleaseInUse =
    "Une version plus récente de Qu3nzo utilise cette base : mets à jour le client.";

inline constexpr std::string_view kRoomNotFound = "Salon introuvable";
inline constexpr std::string_view kUnknown = "Inconnu";

}  // namespace qzn::texts

namespace qzn {

// An error that begins with a marker tells the front end which form field it
// concerns; the rest of the text is the sentence shown to the user. The front
// end reads this list from a file generated at build time.
struct ErrorMarker {
    std::string_view name;    // the key the front end uses
    std::string_view marker;  // the text at the start of the error, followed by one space
};

inline constexpr ErrorMarker kErrorMarkers[] = {
    {"EMAIL_TAKEN", "__EMAIL_TAKEN__"},
    {"USERNAME_TAKEN", "__USERNAME_TAKEN__"},
    {"USERNAME_RESERVED", "__USERNAME_RESERVED__"},
};

// Refusals a screen tells apart from the others (a party, an invitation, a
// group or a call gone, a poll voted already): it compares the key of the failure (errors.hpp) with the key of the
// text here, never the French sentence. The front end reads these keys from
// a file generated at build time.
struct ScreenRefusal {
    std::string_view name;  // the key's name in the front end
    std::string_view text;
};

namespace texts {
inline constexpr std::string_view kPartyNotFound = "Partie introuvable.";
inline constexpr std::string_view kInvitationNotFound = "Invitation introuvable.";
inline constexpr std::string_view kCallGone = "Cet appel n'est plus disponible.";
inline constexpr std::string_view kPollAlreadyVoted = "Tu as déjà voté sur ce sondage";
// A group's page whose group was deleted meanwhile reads it from the group's
// details.
inline constexpr std::string_view kGroupNotFound = "Groupe introuvable.";
}  // namespace texts

inline constexpr ScreenRefusal kScreenRefusals[] = {
    {"PARTY_NOT_FOUND", texts::kPartyNotFound},
    {"INVITATION_NOT_FOUND", texts::kInvitationNotFound},
    {"CALL_GONE", texts::kCallGone},
    {"POLL_ALREADY_VOTED", texts::kPollAlreadyVoted},
    {"GROUP_NOT_FOUND", texts::kGroupNotFound},
};

namespace markers {
inline constexpr std::string_view kEmailTaken = kErrorMarkers[0].marker;
inline constexpr std::string_view kUsernameTaken = kErrorMarkers[1].marker;
inline constexpr std::string_view kUsernameReserved = kErrorMarkers[2].marker;
}  // namespace markers

}  // namespace qzn
