// The Palworld save container and property reader: the container variants,
// the primitive readers, UID parsing and the character scan, as tables.
#include <gtest/gtest.h>

#include <string>

#include "servers/palworld_save.hpp"
#include "support/palworld_saves.hpp"

namespace qzn::test {
namespace {

namespace pw = palworld;

// Produces a fixed text, or shorter output, or an error, as a decoder would.
class StandInOodle : public PalworldOodleDecoder {
public:
    // With an error set, decode reports that error and zero bytes. Otherwise it serves the output
    // text.
    explicit StandInOodle(std::string output, std::optional<std::string> error = std::nullopt)
        : output_(std::move(output)), error_(std::move(error)) {}
    // Copies at most `size` bytes, so the caller's buffer is not overrun, yet reports the full
    // length of the stored output. With 64 bytes stored and a size of 10 it writes 10 and answers
    // 64, which lets a test check that the caller clamps the count itself.
    Result decode(std::string_view payload, char* out, std::size_t size) const override {
        seen_payload = std::string(payload);
        seen_size = size;
        if (error_) return Result{0, error_};
        const auto n = std::min(size, output_.size());
        std::memcpy(out, output_.data(), n);
        return Result{output_.size(), std::nullopt};
    }
    // Mutable because decode is const, and the tests read afterwards what it was handed.
    mutable std::string seen_payload;
    mutable std::size_t seen_size = 0;

private:
    std::string output_;
    std::optional<std::string> error_;
};

// Each filler letter depends on its position, so a shifted or shortened result shows up in a
// comparison: gvas(12) is "GVASefghijkl". A size below 4 still gives the four magic bytes.
std::string gvas(std::size_t size) {
    std::string s = "GVAS";
    while (s.size() < size) s.push_back(static_cast<char>('a' + s.size() % 26));
    return s;
}

// Bytes that do not compress, so a cut stream really is cut.
std::string noise(std::size_t n) {
    std::string s;
    // The fixed seed gives the same bytes on each run, so the point where a test cuts the stream
    // stays the same too.
    std::uint32_t x = 12345;
    for (std::size_t k = 0; k < n; ++k) {
        x = x * 1103515245u + 12345u;
        // Takes the top byte of the state, because the low bits of such a generator repeat after a
        // short period and would compress.
        s.push_back(static_cast<char>(x >> 24));
    }
    return s;
}

// Success reads as "<ok>", so a file that is accepted by mistake fails the text comparison with a
// clear message.
std::string error_of(std::string_view file, const PalworldOodleDecoder* oodle = nullptr) {
    return decompress_palworld_save(file, oodle).error.value_or("<ok>");
}

std::string bytes_of(std::string_view file, const PalworldOodleDecoder* oodle = nullptr) {
    auto r = decompress_palworld_save(file, oodle);
    // The error is dereferenced only when the expectation fails, since the macro skips the
    // streamed part on success. The check does not stop the test, so the bytes are returned either
    // way.
    EXPECT_TRUE(r.ok()) << *r.error;
    return r.bytes;
}

// The {} stands for the hex preview of the first 16 bytes of the file, which unknown_format fills
// in.
const std::string kUnknownFormat =
    "Format .sav Palworld non reconnu (en-tête : {}). Vérifie que c'est bien Level.sav du serveur et pas une "
    "sauvegarde chiffrée.";

std::string unknown_format(std::string_view hex) {
    std::string text = kUnknownFormat;
    text.replace(text.find("{}"), 2, hex);
    return text;
}

TEST(PalworldContainer, EveryVariantGivesThePropertyBytes) {
    const std::string body = gvas(300);
    const std::string not_zlib = "not a zlib stream at all";
    struct Case {
        const char* name;
        std::string file;
        std::string expected;
    };
    // The magic stands at the very start here, with no size fields before it. The type byte '0'
    // follows it, then the stored payload.
    std::string plz_at_zero = "PlZ0" + body;
    // Four bytes of PlZ magic and type plus four zeros put the PlM magic at offset 8, so the file
    // holds both magics with PlZ first.
    std::string plm_after_plz = "PlZ1" + std::string(4, '\0') + "PlM1" + "payload";
    // Type '0' is returned as stored, '1' is inflated once and '2' twice. Another type is inflated
    // if the payload is zlib and returned untouched if not, which is why the two '9' rows differ.
    // The raw row is 12 bytes long, the shortest that passes; the refusal table has the same text
    // at 11.
    const Case cases[] = {
        {"raw GVAS of 12 bytes", gvas(12), gvas(12)},
        {"PlZ stored", pw::plz(body, '0'), body},
        {"PlZ zlib", pw::plz(pw::zlib(body), '1'), body},
        {"PlZ twice", pw::plz(pw::zlib(pw::zlib(body)), '2'), body},
        {"PlZ other type, zlib payload", pw::plz(pw::zlib(body), '9'), body},
        {"PlZ other type, plain payload", pw::plz(not_zlib, '9'), not_zlib},
        {"PlZ at offset 0", plz_at_zero, body},
        {"PlZ empty stored payload", pw::plz("", '0'), ""},
        {"headerless zlib", pw::zlib(body), body},
        {"headerless zlib twice", pw::zlib(pw::zlib(body)), body},
        // Inflated data that begins with "x" but is no stream stays as it is.
        {"headerless, inner x not zlib", pw::zlib("x" + not_zlib), "x" + not_zlib},
        {"zlib stream at byte 8", std::string(8, '\x01') + pw::zlib(body), body},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bytes_of(c.file), c.expected);
    }
    // "PlM" wins over "PlZ" wherever they stand: without a decoder it says so.
    EXPECT_EQ(error_of(plm_after_plz), "Décompression Oodle (PlM) : décodeur Oodle indisponible dans cette version.");
}

TEST(PalworldContainer, RefusalsAreTheirSentences) {
    // These two files are shared with the second half of the test, where a decoder is present and
    // must make no difference.
    const std::string zero_size = pw::plm(0, "payload");
    // One byte more than 2 GiB. Only the declared size is huge, the payload is seven bytes, so the
    // refusal has to come from the header alone.
    const std::string huge = pw::plm(2147483649u, "payload");
    struct Case {
        const char* name;
        std::string file;
        std::string expected;
    };
    // The cut row needs noise: 5000 such bytes stay about as long when deflated, so 400 bytes end
    // in mid-stream. The text of gvas repeats every 26 letters and might fit whole into 400. In
    // the last row 21 + 3 bytes make 24, so the type byte would sit at index 24, one past the
    // last.
    const Case cases[] = {
        {"11 bytes, even GVAS", gvas(11), "Fichier .sav trop court (en-tête manquant)."},
        {"empty", "", "Fichier .sav trop court (en-tête manquant)."},
        {"PlM size 0", zero_size, "Taille décompressée nulle dans l'en-tête PlM."},
        {"PlM over the cap", huge, "Données décompressées trop volumineuses (garde-fou)."},
        {"PlZ 1 not zlib", pw::plz("garbage bytes here", '1'), "Décompression zlib : incorrect header check"},
        {"PlZ 2, second stage not zlib", pw::plz(pw::zlib("plain"), '2'),
         "Décompression zlib : incorrect header check"},
        {"PlZ 1 cut stream", pw::plz(pw::zlib(noise(5000)).substr(0, 400), '1'),
         "Décompression zlib : flux zlib tronqué (fin des données avant la fin du flux)"},
        {"unknown header", "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
         unknown_format("41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50")},
        {"x but not zlib", "x" + std::string(20, 'q'),
         unknown_format("78 71 71 71 71 71 71 71 71 71 71 71 71 71 71 71")},
        // A magic whose type byte lies past the end falls back to headerless.
        {"PlZ ending a 24-byte file", std::string(21, 'z') + "PlZ",
         unknown_format("7A 7A 7A 7A 7A 7A 7A 7A 7A 7A 7A 7A 7A 7A 7A 7A")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of(c.file), c.expected);
    }
    // The size checks come before the decoder is asked anything.
    StandInOodle decoder("never");
    EXPECT_EQ(error_of(zero_size, &decoder), "Taille décompressée nulle dans l'en-tête PlM.");
    EXPECT_EQ(error_of(huge, &decoder), "Données décompressées trop volumineuses (garde-fou).");
    EXPECT_EQ(decoder.seen_size, 0u);
}

TEST(PalworldContainer, AnOodleDecoderGetsThePayloadAndTheDeclaredSize) {
    const std::string body = gvas(64);
    StandInOodle exact(body);
    EXPECT_EQ(bytes_of(pw::plm(64, "compressed"), &exact), body);
    // The decoder sees the payload alone, without the sizes, magic or type byte that stand before
    // it.
    EXPECT_EQ(exact.seen_payload, "compressed");
    EXPECT_EQ(exact.seen_size, 64u);
    // Fewer bytes than declared: the result is that long.
    StandInOodle shorter(body.substr(0, 20));
    // The buffer is sized for 64 bytes but only 20 are reported. The result must end there and not
    // carry the unused rest.
    EXPECT_EQ(bytes_of(pw::plm(64, "compressed"), &shorter), body.substr(0, 20));
    // More than declared: cut to the declared size.
    StandInOodle longer(body);
    EXPECT_EQ(bytes_of(pw::plm(10, "compressed"), &longer), body.substr(0, 10));
    StandInOodle broken("", "bloc corrompu");
    // The decoder's own text is kept after the fixed prefix, so the cause reaches the user.
    EXPECT_EQ(error_of(pw::plm(64, "compressed"), &broken), "Décompression Oodle (PlM) : bloc corrompu");
}

TEST(PalworldContainer, HexPreviewWritesUpperCasePairs) {
    EXPECT_EQ(hex_preview("GVAS", 16), "47 56 41 53");
    EXPECT_EQ(hex_preview("", 16), "");
    // The explicit length 3 is needed because the literal begins with a zero byte and would
    // otherwise make an empty string. The limit counts bytes, not characters of output, so 2 gives
    // two pairs and drops the 10.
    EXPECT_EQ(hex_preview(std::string("\x00\xff\x10", 3), 2), "00 FF");
}

TEST(PalworldReader, StringsAreAcceptedOnlyInTheirShape) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::string> text;
    };
    std::string bell = pw::SaveWriter().fstring("Hello").bytes();
    // Four length bytes come first, so index 6 is the third character: the first "l" of "Hello"
    // becomes a control byte while length and terminator stay right.
    bell[6] = '\x07';
    // The length counts the terminator. "Hello" needs 6, so with 5 the last counted byte is "o"
    // instead of zero.
    std::string no_terminator = pw::SaveWriter().i32(5).raw("Hello").bytes();
    // Well formed apart from its length, so only the limit of 512, terminator included, can refuse
    // it. The next string is the longest that passes: 511 letters and the zero.
    std::string over = pw::SaveWriter().i32(513).raw(std::string(512, 'a')).u8(0).bytes();
    std::string at_limit = pw::SaveWriter().i32(512).raw(std::string(511, 'a')).u8(0).bytes();
    // A negative length counts UTF-16 units, so -1 covers two bytes and -513 covers 1026. The two
    // forms differ on a lone terminator: the 8-bit one is an empty string, the UTF-16 one is
    // refused. A lone surrogate does not refuse the string but becomes U+FFFD, the bytes EF BF BD.
    const Case cases[] = {
        {"Hello", pw::SaveWriter().fstring("Hello").bytes(), "Hello"},
        {"control byte", bell, std::nullopt},
        {"no terminator", no_terminator, std::nullopt},
        {"length 513", over, std::nullopt},
        {"length 512", at_limit, std::string(511, 'a')},
        {"terminator only", pw::SaveWriter().i32(1).u8(0).bytes(), ""},
        {"length 0", pw::SaveWriter().i32(0).zeros(4).bytes(), std::nullopt},
        {"past the end", pw::SaveWriter().i32(10).raw("abc").bytes(), std::nullopt},
        {"UTF-16 Hi", pw::SaveWriter().utf16(u"Hi").bytes(), "Hi"},
        {"UTF-16 accents", pw::SaveWriter().utf16(u"Élodie").bytes(), "Élodie"},
        {"UTF-16 lone surrogate", pw::SaveWriter().utf16(u"a\xD800z").bytes(), "a\xEF\xBF\xBDz"},
        {"UTF-16 terminator only", pw::SaveWriter().i32(-1).u8(0).u8(0).bytes(), std::nullopt},
        {"UTF-16 length -513", pw::SaveWriter().i32(-513).zeros(1026).bytes(), std::nullopt},
        {"three bytes", "abc", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = read_fstring(c.bytes, 0);
        // Stops the test on a mismatch, so the text below is only compared when both sides hold
        // one.
        ASSERT_EQ(got.has_value(), c.text.has_value());
        if (got) {
            EXPECT_EQ(got->text, *c.text);
            // The end offset is where the next field starts. Each accepted row holds one string
            // and nothing more, so it must equal the size, terminator included.
            EXPECT_EQ(got->end, c.bytes.size());
        }
    }
}

TEST(PalworldReader, PlayerUidsReadAsEightHexDigits) {
    // Digits alone are read as decimal, so 12345 becomes 3039, while a letter from A to F or a 0x
    // prefix makes the text hexadecimal. Either way eight digits remain: 4294967296 is 2 to the
    // power 32 and leaves zero, and nine hex digits lose the first one.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {" 255 ", "000000FF"},
        {"0", "00000000"},
        {"12345", "00003039"},
        {"1234", "000004D2"},
        {"0X1f", "0000001F"},
        {"0x0x1F", "0000001F"},
        {"0X0x1F", std::nullopt},
        {"12ab", "000012AB"},
        {"0xabc", "00000ABC"},
        {"123456789", "075BCD15"},
        {"ABCDEF123", "BCDEF123"},
        {"4294967296", "00000000"},
        // Too large for 64 bits: read as hexadecimal from its last eight digits.
        {"1234567890123456789012345", "89012345"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"0x", std::nullopt},
        {"joueur", std::nullopt},
        {"-12", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_player_uid(text), expected);
    }
}

TEST(PalworldReader, ValuesAreReadAtTheirDistances) {
    using W = pw::SaveWriter;
    // Levels: +9, +25 after a GUID flag, enum bytes, out of range.
    struct LevelCase {
        const char* name;
        std::string bytes;
        std::optional<std::uint32_t> level;
    };
    // The distances count from the end of the type name: 8 bytes and a flag byte make 9, and a
    // 16-byte GUID after a set flag makes 25. An integer of 0 or 101 is refused, but a byte value
    // is not held to that range, so 200 passes. The cut row ends exactly where its value should
    // begin.
    const LevelCase levels[] = {
        {"int at +9", W().int_property("Level", 42).bytes(), 42},
        {"int at +25", W().int_property("Level", 17, true).bytes(), 17},
        {"int 0", W().int_property("Level", 0).bytes(), std::nullopt},
        {"int 101", W().int_property("Level", 101).bytes(), std::nullopt},
        {"enum byte", W().byte_property("Level", 200).bytes(), 200},
        {"other type", W().float_property("Level", 3.0f).bytes(), std::nullopt},
        {"cut short", W().fstring("Level").fstring("IntProperty").zeros(8).u8(0).bytes(), std::nullopt},
    };
    for (const auto& c : levels) {
        SCOPED_TRACE(c.name);
        const auto name = read_fstring(c.bytes, 0);
        ASSERT_TRUE(name);
        // The value readers start at the end of the property name, so the name has to be read
        // first to get that offset.
        EXPECT_EQ(read_level_value(c.bytes, name->end), c.level);
    }
    // Struct-wrapped integers.
    struct IntCase {
        const char* name;
        std::string bytes;
        std::optional<std::int64_t> value;
    };
    // 5000000000 does not fit 32 bits, so it shows that the full int64 is read. The -7 shows that
    // a 32-bit member keeps its sign when widened.
    const IntCase ints[] = {
        {"int64", W().struct_int_property("Hp", 5000000000LL).bytes(), 5000000000LL},
        {"int32", W().struct_int_property("Hp", -7, "IntProperty").bytes(), -7},
        {"other member type", W().struct_int_property("Hp", 7, "FloatProperty").bytes(), std::nullopt},
        {"no struct", W().int_property("Hp", 7).bytes(), std::nullopt},
    };
    for (const auto& c : ints) {
        SCOPED_TRACE(c.name);
        const auto name = read_fstring(c.bytes, 0);
        EXPECT_EQ(read_struct_int_value(c.bytes, name->end), c.value);
    }
    // GUID windows: the first non-zero 16-byte window after "Guid".
    const auto guid_of = [](const std::string& bytes) {
        const auto name = read_fstring(bytes, 0);
        return read_guid_property(bytes, name->end);
    };
    // Everything up to and including the "Guid" type name. The rows below append their own bytes
    // to place the window precisely.
    const std::string head = W().fstring("PlayerUId").fstring("StructProperty").zeros(8).fstring("Guid").bytes();
    EXPECT_EQ(guid_of(W().guid_property("PlayerUId", 0xDEADBEEF).bytes()), "DEADBEEF");
    EXPECT_EQ(guid_of(W().guid_property("PlayerUId", 0x00000001).bytes()), "00000001");
    EXPECT_EQ(guid_of(head + std::string(56, '\0')), std::nullopt);
    // A non-zero byte 16 bytes on makes the window start one byte later.
    EXPECT_EQ(guid_of(head + std::string(16, '\0') + "\x01" + std::string(15, '\0')), "00000000");
    // Nothing but zeros within the 40 bytes the window may move.
    EXPECT_EQ(guid_of(head + std::string(56, '\0') + std::string(16, '\x01')), std::nullopt);
    // A struct of another type is refused even though non-zero bytes follow it.
    EXPECT_EQ(guid_of(W().fstring("X").fstring("StructProperty").zeros(8).fstring("Vector").guid(9).bytes()),
              std::nullopt);
    // Byte arrays.
    const std::string array = W().byte_array_property("RawData", "0123456789").bytes();
    const auto name = read_fstring(array, 0);
    const auto got = read_byte_array_property(array, name->end);
    ASSERT_TRUE(got);
    // Start and count are offsets into the input, so the bytes are cut out of the same string that
    // was read.
    EXPECT_EQ(array.substr(got->start, got->count), "0123456789");
    EXPECT_EQ(got->end, array.size());
    // One byte less makes the declared count of 10 run past the end, and the whole array is
    // refused instead of shortened.
    EXPECT_FALSE(read_byte_array_property(array.substr(0, array.size() - 1), name->end));
    // All 4097 declared bytes are present, so the refusal comes from the count and not from
    // missing data.
    const std::string big = W().fstring("RawData")
                                .fstring("ArrayProperty")
                                .zeros(8)
                                .fstring("ByteProperty")
                                .u8(0)
                                .u32(4097)
                                .zeros(4097)
                                .bytes();
    EXPECT_FALSE(read_byte_array_property(big, read_fstring(big, 0)->end));
}

// One stream holds the records back to back, because the rules concern what one record leaves for
// the next. A CharacterID opens a record and closes the one before it, and the UID of a player
// stands ahead of its CharacterID.
TEST(PalworldScan, CharactersAreOpenedClosedAndKeptByTheirRules) {
    using W = pw::SaveWriter;
    W w;
    w.raw("GVAS").zeros(8);
    // A level before any character is ignored.
    w.int_property("Level", 50);
    // Two UIDs: the second one is the record's.
    w.guid_property("PlayerUId", 0x11111111).guid_property("PlayerUId", 0x0000ABCD);
    w.text_property("CharacterID", "Player", "NameProperty");
    w.flag_property("IsPlayer", true).flag_property("IsPlayer", false);  // cannot switch back
    // The 0 is out of range and does not fill the level. The 33 does, and the first valid value
    // stays, so 44 is ignored.
    w.int_property("Level", 0).int_property("Level", 33).int_property("Level", 44);
    // The scan has to step over the whole value. Otherwise the nickname would be taken for the
    // start of another Level property.
    w.text_property("NickName", "Level");  // a nickname that is also a property name
    // As with levels, Hp 0 is passed over and 900 is kept. The maximum of 20000000 is not accepted
    // and no other follows, so it stays unset.
    w.struct_int_property("Hp", 0).struct_int_property("Hp", 900).struct_int_property("MaxHP", 20000000);
    // 250 is refused as a food value, which leaves the place free for 87.5.
    w.float_property("FullStomach", 250.0f).float_property("FullStomach", 87.5f);
    // A player without a UID is not reported.
    w.text_property("CharacterID", "Player", "NameProperty").flag_property("IsPlayer", true);
    w.int_property("Level", 9);
    // A boss pal, lucky, with an owner from the old-owner list.
    w.text_property("CharacterID", "boss_Foo", "NameProperty").int_property("Level", 12);
    // The owner found first is kept, so the later OwnerPlayerUId does not replace the one from the
    // old-owner list.
    w.guid_property("OldOwnerPlayerUIds", 0x0000ABCD).guid_property("OwnerPlayerUId", 0x22222222);
    w.flag_property("IsRarePal", true);
    // A pal whose identifier cannot be read is dropped.
    w.fstring("CharacterID").fstring("NameProperty").zeros(30);
    w.int_property("Level", 5);
    // A plain pal at the end of the data.
    w.text_property("CharacterID", "SheepBall", "NameProperty");
    const auto scan = scan_palworld_characters(w.bytes());

    ASSERT_EQ(scan.players.size(), 1u);
    const auto& p = scan.players[0];
    EXPECT_EQ(p.uid_hex, "0000ABCD");
    EXPECT_EQ(p.level, 33);
    EXPECT_EQ(p.nickname, "Level");
    EXPECT_EQ(p.hp, 900);
    EXPECT_EQ(p.max_hp, std::nullopt);
    EXPECT_EQ(p.food, 87.5f);
    // The levels are also kept by UID, and the player without one is missing here as well.
    EXPECT_EQ(scan.levels, (std::map<std::string, std::int32_t>{{"0000ABCD", 33}}));
    ASSERT_EQ(scan.pals.size(), 2u);
    // Comparing the dumped text fixes the order of the keys too, and shows that missing values are
    // written as null. The lower-case "boss_" prefix counts as a boss.
    EXPECT_EQ(pal_json(scan.pals[0]).dump(),
              R"({"character_id":"boss_Foo","nickname":null,"level":12,"owner_uid_hex":"0000ABCD","is_lucky":true,)"
              R"("is_boss":true})");
    EXPECT_EQ(pal_json(scan.pals[1]).dump(),
              R"({"character_id":"SheepBall","nickname":null,"level":null,"owner_uid_hex":null,"is_lucky":false,)"
              R"("is_boss":false})");
}

TEST(PalworldScan, WorldStatsComeFromTheRawBytes) {
    // The second player has neither nickname nor level, and is still listed because its UID is
    // known.
    const auto save = pw::world_save({{0x1F, "Ana", 12, 500, 500, 90.0f}, {0x2F, std::nullopt, std::nullopt}},
                                     {{"SheepBall", 0x1F, 3}, {"BOSS_Anubis", 0x1F, 40, "Rex", true}});
    // The same world in four containers must give the same answer. No decoder is passed, so none
    // of them may need Oodle.
    for (const auto how : {pw::Wrap::Raw, pw::Wrap::PlZ, pw::Wrap::PlZTwice, pw::Wrap::Headerless}) {
        const auto stats = palworld_world_stats_from_bytes(pw::wrap(save, how), nullptr);
        ASSERT_FALSE(stats.error) << *stats.error;
        EXPECT_EQ(record_value(stats.value).dump(),
                  R"({"players":[{"uid_hex":"0000001F","nickname":"Ana","level":12},)"
                  R"({"uid_hex":"0000002F","nickname":null,"level":null}],)"
                  R"("pals":[{"character_id":"SheepBall","nickname":null,"level":3,"owner_uid_hex":"0000001F",)"
                  R"("is_lucky":false,"is_boss":false},{"character_id":"BOSS_Anubis","nickname":"Rex","level":40,)"
                  R"("owner_uid_hex":"0000001F","is_lucky":true,"is_boss":true}],"best_effort":true,)"
                  R"("note":"2 joueur(s), 2 Pal(s) lus."})");
    }
    // A readable save without characters is a success with empty lists, not an error.
    const auto empty = palworld_world_stats_from_bytes(pw::world_save({}, {}), nullptr);
    EXPECT_EQ(record_value(empty.value).dump(),
              R"({"players":[],"pals":[],"best_effort":true,"note":"0 joueur(s), 0 Pal(s) lus."})");
    // Five bytes fail in the container step, and its sentence comes through unchanged.
    EXPECT_EQ(palworld_world_stats_from_bytes("short", nullptr).error, "Fichier .sav trop court (en-tête manquant).");
}

}  // namespace
}  // namespace qzn::test
