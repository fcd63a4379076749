/*
 * Refuses, charges and then asks the provider, in that order, so a refused conversation costs
 * nothing and a failing provider call gives the charge back.
 */
#include "ai/ai_chat.hpp"

#include "ai/ai_charter.hpp"
#include "ai/ai_common.hpp"
#include "ai/ai_gems.hpp"
#include "ai/ai_providers.hpp"
#include "core/binding.hpp"
#include "core/ctx.hpp"

namespace qzn {

namespace {

// The model's answer.
std::string ai_chat(Ctx& ctx, const Caller&, const AiChatRequest& r) {
    if (auto refusal = ai_charter_check_messages(r.messages)) fail(*refusal);
    const auto receipt = charge_ai_gems(ctx, r.token, r.provider, "ai_chat", kAiUseCost);
    // The refund reason must stay the charge's reason plus "_refund", or the refund's check
    // against the ledger row refuses it.
    return with_ai_charge(ctx, receipt, "ai_chat_refund", [&] {
        return chat_with_provider(ctx, r.provider, r.model, r.messages, r.temperature, r.max_tokens);
    });
}

}  // namespace

const ModuleDescriptor& ai_chat_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "ai_chat", .fn = bind<ai_chat>()},
    };
    static const ModuleDescriptor kModule{"ai_chat", kCommands};
    return kModule;
}

}  // namespace qzn
