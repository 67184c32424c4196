// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace zyl {

// Where a checked step sits: the part of the program and the step in it.
// The stop message shows both as four hexadecimal digits each.
struct Location {
    std::uint16_t part = 0;
    std::uint16_t step = 0;
};

// What a step tells its caller: go on, the run is over (status 0), or the
// run stops with a failure code. Every caller hands an ending up unchanged.
class [[nodiscard]] Outcome {
public:
    static constexpr Outcome proceed() { return Outcome(Kind::proceed, 0, {}); }
    static constexpr Outcome finished() { return Outcome(Kind::finished, 0, {}); }
    static constexpr Outcome stopped(std::uint16_t code, Location where)
    {
        return Outcome(Kind::stopped, code, where);
    }

    [[nodiscard]] constexpr bool ends() const { return kind_ != Kind::proceed; }
    [[nodiscard]] constexpr bool isStop() const { return kind_ == Kind::stopped; }
    [[nodiscard]] constexpr std::uint16_t code() const { return code_; }
    [[nodiscard]] constexpr Location where() const { return where_; }

private:
    enum class Kind : std::uint8_t { proceed, finished, stopped };

    constexpr Outcome(Kind kind, std::uint16_t code, Location where)
        : kind_(kind), code_(code), where_(where)
    {
    }

    Kind kind_;
    std::uint16_t code_;
    Location where_;
};

} // namespace zyl
