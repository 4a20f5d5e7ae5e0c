/*
 * Strips the leading run of one character from a digit string.
 */
#include "ccharacter.h"

std::string CCharacter::remove_pre_char(const std::string& text, char ch)
{
    const std::string::size_type first = text.find_first_not_of(ch);
    return first == std::string::npos ? std::string() : text.substr(first);
}
