/*
 * Fills the numbered slots of the store, cutting text at the slot's limit; n must lie in 1 to
 * kPasswords or 1 to kTopN.
 */
#include "store.h"

namespace quildar {

void Store::set_password(int n, std::string_view text, bool outside) {
    Value& v = passwords_[static_cast<std::size_t>(n - 1)];
    v.text = std::string(text.substr(0, kPasswordLimit));
    v.outside = outside;
}

void Store::set_n(int n, std::string_view text, bool outside) {
    Value& v = n_[static_cast<std::size_t>(n - 1)];
    v.text = std::string(text.substr(0, kNLimit));
    v.outside = outside;
}

}  // namespace quildar
