/*
 * Turns a prompt into one image at the chosen service. The command checks the prompt, charges, and
 * dispatches on the provider name to one of three request formats: the OpenAI style shared by
 * three services, Stability's form, and Imagen's prediction call. They all send through
 * `image_answer`, which turns transport and HTTP failures into messages and returns parsed JSON.
 * Each then picks the image from its own place in that JSON and returns a link or a data URL, or
 * fails with the whole answer in the message.
 */
#include "ai/images.hpp"

#include <chrono>

#include "ai/ai_gems.hpp"
#include "ai/ai_charter.hpp"
#include "ai/ai_common.hpp"
#include "ai/ai_http.hpp"
#include "ai/ai_providers.hpp"
#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/errors.hpp"
#include "platform/http_get.hpp"

namespace qzn {

namespace {

constexpr auto kImageTimeout = std::chrono::seconds(120);
constexpr const char* kChargeReason = "ai_image";
constexpr const char* kRefundReason = "ai_image_refund";

std::string png_data_url(const std::string& base64) {
    return "data:image/png;base64," + base64;
}

std::string base_of(Ctx& ctx, std::string_view service) {
    // A service without a base gives an empty string, so the caller's URL would be just the path.
    return ai_service_base(ctx.settings(), service).value_or("");
}

// One POST to an image service; the texts are the routine's own.
json image_answer(const AiHttpRequest& request, const char* api_text) {
    // Each call gets its own client, whose 120 seconds suit image generation, which is far slower
    // than a chat request.
    auto client = ai_http_client(kImageTimeout);
    AiHttpReply reply;
    try {
        reply = client->send(request);
    } catch (const AiTransportError& e) {
        // After an unsuccessful head a body that broke off counts as empty.
        if (e.status() != 0 && (e.status() < 200 || e.status() > 299)) fail(fmt::runtime(api_text), "");
        fail("Erreur réseau : {}", e.what());
    }
    // `fmt::runtime` is needed because the format text is a parameter and cannot be checked at
    // compile time; it must hold exactly one {}. The body may be no valid UTF-8, hence the lossy
    // decoding.
    if (!reply.success()) fail(fmt::runtime(api_text), utf8_lossy(reply.body));
    return parse_reply_body(reply.body);
}

// `provider` serves here only to find the API key; the address comes ready-made from
// `generate_with`.
std::string generate_openai_style_image(const std::string& endpoint, const std::string& provider,
                                        const std::string& model, const std::string& prompt, const std::string& size) {
    const auto key = require_ai_api_key(provider);
    const BodyJson body{{"model", model}, {"n", 1}, {"prompt", prompt}, {"response_format", "url"}, {"size", size}};
    const auto answer = image_answer(
        AiHttpRequest{
            "POST", endpoint, {"Authorization: Bearer " + key, "Content-Type: application/json"}, body_text(body)},
        "Erreur API image : {}");
    // A link is requested, but a service may still send the image inline as base64, so both places
    // are tried, the link first.
    if (auto url = json_path_text(answer, {"data", std::size_t{0}, "url"})) return *url;
    if (auto b64 = json_path_text(answer, {"data", std::size_t{0}, "b64_json"})) return png_data_url(*b64);
    fail("Réponse inattendue : {}", answer.dump());
}

std::string generate_stability_image(Ctx& ctx, const std::string& model, const std::string& prompt,
                                     const std::string& size) {
    const auto key = require_ai_api_key("stability");
    // "core" and "ultra" have a path of their own. A name such as "sd3.5-large" goes to the sd3
    // path and is sent as the "model" field. Other names also go to the sd3 path, but without that
    // field.
    std::string path = "/v2beta/stable-image/generate/sd3";
    bool send_model = false;
    if (model == "core" || model == "ultra") {
        path = "/v2beta/stable-image/generate/" + model;
    } else if (model.starts_with("sd3")) {
        send_model = true;
    }
    // Without this Accept header the service may send raw image bytes, and `image_answer` could
    // not parse them as JSON.
    AiHttpRequest request{
        "POST", base_of(ctx, "stability") + path, {"Authorization: Bearer " + key, "Accept: application/json"}};
    // The fields go out as a form instead of a JSON body, so no Content-Type is set here. The
    // pixel size is not sent, only the ratio derived from it.
    request.form = {
        {"prompt", prompt}, {"output_format", "png"}, {"aspect_ratio", std::string(stability_aspect_ratio(size))}};
    if (send_model) request.form.push_back({"model", model});
    const auto answer = image_answer(request, "Erreur API Stability : {}");
    if (auto image = json_path_text(answer, {"image"})) return png_data_url(*image);
    fail("Réponse inattendue : {}", answer.dump());
}

std::string generate_imagen_image(Ctx& ctx, const std::string& model, const std::string& prompt) {
    const auto key = require_ai_api_key("gemini");
    // "instances" must be a list even for one prompt; `BodyJson::array` stops the braces from
    // being read as an object. With one instance and one sample, the image is looked for in
    // predictions[0].
    const BodyJson body{{"instances", BodyJson::array({BodyJson{{"prompt", prompt}}})},
                        {"parameters", BodyJson{{"sampleCount", 1}}}};
    // The key travels in the query; the client's error texts never hold it.
    const auto url = base_of(ctx, "gemini") + "/v1beta/models/" + model + ":predict?key=" + platform::url_encode(key);
    const auto answer = image_answer(AiHttpRequest{"POST", url, {"Content-Type: application/json"}, body_text(body)},
                                     "Erreur Imagen : {}");
    if (auto b64 = json_path_text(answer, {"predictions", std::size_t{0}, "bytesBase64Encoded"})) {
        return png_data_url(*b64);
    }
    fail("Réponse Imagen inattendue : {}", answer.dump());
}

// The names are compared exactly, case included. Imagen gets no size, and Venice has its own
// "/api" prefix in the path.
std::string generate_with(Ctx& ctx, const std::string& provider, const std::string& model, const std::string& prompt,
                          const std::string& size) {
    if (provider == "stability") return generate_stability_image(ctx, model, prompt, size);
    if (provider == "recraft") {
        return generate_openai_style_image(base_of(ctx, "recraft") + "/v1/images/generations", provider, model, prompt,
                                           size);
    }
    if (provider == "openai") {
        return generate_openai_style_image(base_of(ctx, "openai") + "/v1/images/generations", provider, model, prompt,
                                           size);
    }
    if (provider == "venice") {
        return generate_openai_style_image(base_of(ctx, "venice") + "/api/v1/images/generations", provider, model,
                                           prompt, size);
    }
    if (provider == "gemini") return generate_imagen_image(ctx, model, prompt);
    fail("Fournisseur inconnu : {}", provider);
}

// The token comes last: the gem charge reads it (the local server needs
// none).
struct ImageArgs {
    std::string provider;
    std::string model;
    std::string prompt;
    std::string size;
    std::optional<std::string> token;
};
constexpr std::string_view record_name(const ImageArgs*) {
    return "ImageArgs";
}
// One list of members serves each visitor type V. The quoted names are separate from the C++
// names, so both need attention when a member is renamed.
template <typename V, typename R>
requires same_record<R, ImageArgs>
void visit(V& v, R& r) {
    v.field("provider", r.provider);
    v.field("model", r.model);
    v.field("prompt", r.prompt);
    v.field("size", r.size);
    v.field("token", r.token);
}

// The image (its address or its data URL).
std::string ai_generate_image(Ctx& ctx, const Caller&, const ImageArgs& r) {
    // A refused prompt ends the call before gems are taken.
    if (auto refusal = ai_charter_check(r.prompt)) fail(*refusal);
    const auto receipt = charge_ai_gems(ctx, r.token, r.provider, kChargeReason, kAiUseCost);
    // No image came back: the gems come back, whatever failed.
    return with_ai_charge(ctx, receipt, kRefundReason,
                          [&] { return generate_with(ctx, r.provider, r.model, r.prompt, r.size); });
}

}  // namespace

// Compares the text exactly and computes nothing: "1344x768" gives "16:9", "768x1344" gives
// "9:16". A size not listed, an empty one included, gives "1:1".
std::string_view stability_aspect_ratio(std::string_view size) {
    if (size == "1536x640" || size == "1344x768" || size == "1792x1024") return "16:9";
    if (size == "640x1536" || size == "768x1344" || size == "1024x1792") return "9:16";
    return "1:1";
}

const ModuleDescriptor& ai_images_module() {
    // The static storage keeps the table and the descriptor alive for the reference that is
    // returned.
    static constexpr CommandBinding kCommands[] = {
        {.name = "ai_generate_image", .fn = bind<ai_generate_image>()},
    };
    static constexpr ModuleDescriptor kModule{"ai_images", kCommands};
    return kModule;
}

}  // namespace qzn
