#pragma once
// Sets or unsets an environment variable for the life of the object.

#include <optional>
#include <string>

#include <stdlib.h>
#include <time.h>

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
    void set(const std::optional<std::string>& value) {
        if (value) {
            setenv(name_.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
        if (name_ == "TZ") tzset();
    }

    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace korvalin::testing
