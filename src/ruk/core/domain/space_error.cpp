#include "ruk/core/domain/space_error.hpp"

namespace ruk::domain {

namespace {
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
}  // namespace

std::string SpaceError::code() const {
  return std::visit(Overloaded{[](const NotFound&) { return std::string("not_found"); },
                               [](const Refusal& r) { return r.code; },
                               [](const InvalidInput&) { return std::string("validation_failed"); },
                               [](const store::StoreError&) { return std::string(); },
                               [](const identity::IdentityError&) { return std::string(); },
                               [](const InternalFault&) { return std::string("internal"); }},
                    value);
}

std::string SpaceError::message() const {
  return std::visit(Overloaded{[](const NotFound& n) { return n.noun + " not found"; },
                               [](const Refusal& r) { return r.message; },
                               [](const InvalidInput& i) { return i.message; },
                               [](const store::StoreError& s) { return s.message(); },
                               [](const identity::IdentityError& e) {
                                 return e.message.empty() ? std::string("the identity provider refused")
                                                          : e.message;
                               },
                               [](const InternalFault& f) { return f.cause; }},
                    value);
}

}  // namespace ruk::domain
