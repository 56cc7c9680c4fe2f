#pragma once
// Sets or unsets an environment variable for the life of the object.

#include <optional>
#include <string>

#include <stdlib.h>

#include "test_support.h"

namespace korvalin::testing {

class EnvScope {
  public:
    EnvScope(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = getenv(name)) old_ = old;
        set(value);
    }
    ~EnvScope() { set(old_); }
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

  private:
    void set(const std::optional<std::string>& value) { set_environment(name_.c_str(), value); }

    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace korvalin::testing

// The time zone for the rest of a test: TZ on POSIX. Windows takes its zone
// from the system and ignores TZ, so there the test is skipped.
#ifdef _WIN32
#define KORVALIN_ZONE_SCOPE(name, zone) \
    GTEST_SKIP() << "sets the time zone through TZ, which Windows ignores"
#else
#define KORVALIN_ZONE_SCOPE(name, zone) ::korvalin::testing::EnvScope name("TZ", zone)
#endif
