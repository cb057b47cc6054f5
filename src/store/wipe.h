// Overwrites a secret held in a string with zeros when the scope ends, on every way out.
#pragma once

#include <openssl/crypto.h>

#include <string>

namespace store {

class Wipe {
 public:
  explicit Wipe(std::string& secret) : secret_(secret) {}
  ~Wipe() { OPENSSL_cleanse(secret_.data(), secret_.size()); }
  Wipe(const Wipe&) = delete;
  Wipe& operator=(const Wipe&) = delete;

 private:
  std::string& secret_;
};

}  // namespace store
