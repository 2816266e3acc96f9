// The sign-in request bodies' readers: the record codec, instantiated once per body here.
#include "ruk/api/http/auth/auth_bodies.hpp"

#include "ruk/api/http/request_body.hpp"

namespace ruk::api::auth {

RUK_REQUEST_BODY_CODEC(PasswordLogin);
RUK_REQUEST_BODY_CODEC(EmailLogin);
RUK_REQUEST_BODY_CODEC(MagicLinkVerify);
RUK_REQUEST_BODY_CODEC(PasskeyAssertion);
RUK_REQUEST_BODY_CODEC(CodeInput);
RUK_REQUEST_BODY_CODEC(StepUpPassword);
RUK_REQUEST_BODY_CODEC(NativeGrantRequest);
RUK_REQUEST_BODY_CODEC(NativeTokenRequest);
RUK_REQUEST_BODY_CODEC(PasswordResetRequest);
RUK_REQUEST_BODY_CODEC(PasswordResetCompletion);
RUK_REQUEST_BODY_CODEC(InviteAccept);
RUK_REQUEST_BODY_CODEC(NewPassword);
RUK_REQUEST_BODY_CODEC(PasskeyRegistration);

}  // namespace ruk::api::auth
