#pragma once

#include <string>

// Small text helpers for the digit strings the tester sends.
class CCharacter
{
public:
    // Returns text without its leading run of ch ("00.51", '0' -> ".51"; "000" -> "").
    static std::string remove_pre_char(const std::string& text, char ch);
};
