#include "ruk/core/identity/step_up.hpp"

#include <algorithm>

#include "ruk/base/tokens.hpp"
#include "ruk/core/identity/effective_login_methods.hpp"
#include "ruk/core/identity/identity_provider.hpp"
#include "ruk/core/identity/sign_in_errors.hpp"
#include "ruk/core/store/session_store.hpp"
#include "ruk/core/store/stores.hpp"

namespace ruk::identity {
namespace {

bool step_up_needed(const IdentityContext& ctx, const StepUpCaller& caller) {
  if (ctx.settings.mode == AuthMode::kLocal) return false;
  if (caller.session == nullptr) return true;
  const Instant reference = caller.session->reauthenticated_at.value_or(caller.session->created_at);
  const Instant now = ctx.now();
  if (reference > now) return false;
  return now.since(reference) >= kStepUpWindow;
}

AuthError unsupported_method() { return IdentityError::unsupported("this way of confirming it's you"); }

AuthError step_up_required(std::vector<StepUpMethod> methods) {
  return StepUpNeeded{StepUpNeeded::Kind::kRequired, std::move(methods)};
}

}  // namespace

std::string_view step_up_method_text(StepUpMethod method) {
  switch (method) {
    case StepUpMethod::kPassword: return "password";
    case StepUpMethod::kPasskey: return "passkey";
    case StepUpMethod::kTotp: return "totp";
    case StepUpMethod::kIssuer: return "issuer";
  }
  return "password";
}

std::vector<StepUpMethod> step_up_methods(const IdentityContext& ctx, const StepUpCaller& caller) {
  if (caller.session == nullptr || !caller.user.identity) return {};
  switch (ctx.settings.mode) {
    case AuthMode::kLocal: return {};
    case AuthMode::kExternal: return {StepUpMethod::kIssuer};
    case AuthMode::kZitadel: break;
  }
  const Capabilities caps = ctx.provider->capabilities();
  if (!caps.session_login) return {};
  MfaStatus status;
  if (auto read = ctx.provider->mfa_status(caller.user.identity->subject)) {
    status = std::move(*read);
  } else {
    // Not knowing the person's factors must not lock them out: offer every way the installation has.
    status.password_set = true;
    status.passkeys = {RegisteredPasskey{"unknown", "unknown"}};
    status.totp_enrolled = true;
  }
  std::vector<StepUpMethod> methods;
  if (status.password_set && effective_login_methods(caller.organisation).password) {
    methods.push_back(StepUpMethod::kPassword);
  }
  if (!status.passkeys.empty() && caps.passkeys) methods.push_back(StepUpMethod::kPasskey);
  if (status.totp_enrolled && caps.totp) methods.push_back(StepUpMethod::kTotp);
  return methods;
}

Result<void, AuthError> require_step_up(const IdentityContext& ctx, const StepUpCaller& caller) {
  if (!step_up_needed(ctx, caller)) return {};
  auto methods = step_up_methods(ctx, caller);
  if (!methods.empty()) return fail(step_up_required(methods));
  std::vector<StepUpMethod> setup;
  if (ctx.settings.mode == AuthMode::kZitadel && caller.session != nullptr && caller.user.identity) {
    const Capabilities caps = ctx.provider->capabilities();
    if (caps.session_login) {
      if (caps.passkeys) setup.push_back(StepUpMethod::kPasskey);
      if (caps.totp) setup.push_back(StepUpMethod::kTotp);
    }
  }
  if (!setup.empty()) return fail(StepUpNeeded{StepUpNeeded::Kind::kNoMethod, std::move(setup)});
  return fail(step_up_required({}));
}

Result<void, AuthError> require_step_up_for_enrolment(const IdentityContext& ctx, const StepUpCaller& caller) {
  if (!step_up_needed(ctx, caller)) return {};
  if (caller.session == nullptr) return fail(Refusal::kSessionRequired);
  auto methods = step_up_methods(ctx, caller);
  if (!methods.empty()) return fail(step_up_required(methods));
  return {};
}

Result<std::string, AuthError> require_step_up_session(const StepUpCaller& caller) {
  if (caller.session == nullptr) return fail(Refusal::kSessionRequired);
  return caller.session->token_hash;
}

Result<std::string, AuthError> check_step_up_method(const IdentityContext& ctx, const StepUpCaller& caller,
                                                    StepUpMethod method) {
  if (caller.session == nullptr) return fail(Refusal::kSessionRequired);
  const Capabilities caps = ctx.provider->capabilities();
  const bool zitadel = ctx.settings.mode == AuthMode::kZitadel;
  bool allowed = false;
  if (method == StepUpMethod::kTotp) {
    if (!(zitadel && caps.session_login && caps.totp)) return fail(unsupported_method());
    allowed = true;
  } else {
    auto methods = step_up_methods(ctx, caller);
    allowed = std::find(methods.begin(), methods.end(), method) != methods.end();
  }
  if (!allowed) {
    switch (method) {
      case StepUpMethod::kPassword:
        if (!zitadel) return fail(unsupported_method());
        if (effective_login_methods(caller.organisation).password) return fail(Refusal::kInvalidCredentials);
        return fail(Refusal::kMethodDisabled);
      case StepUpMethod::kPasskey:
        if (zitadel && caps.passkeys) {
          return fail(Refusal::kNoPasskeySetUp);
        }
        return fail(unsupported_method());
      default:
        return fail(unsupported_method());
    }
  }
  if (!caller.user.identity) return fail(Refusal::kSessionRequired);
  return caller.user.identity->subject;
}

Result<void, AuthError> record_step_up(const IdentityContext& ctx, std::string_view token_hash) {
  auto done = ctx.stores->session_store->reauthenticate_session(std::string(token_hash), ctx.now());
  if (!done) return fail(done.error());
  if (!*done) return fail(Refusal::kUnauthenticated);
  return {};
}

std::string passkey_step_up_key(std::string_view token_hash) {
  return sha256_hex("step-up-passkey:" + std::string(token_hash));
}

}  // namespace ruk::identity
