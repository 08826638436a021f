// The control kit's error for a named picture that the language pack does not hold.
#pragma once

#include <stdexcept>
#include <string>

namespace kit {

class ResourceError : public std::runtime_error {
public:
    explicit ResourceError(const std::string& name)
        : std::runtime_error("Resource " + name + " not found"), name_(name) {}
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

} // namespace kit
