/*
 * Appends each character or its entity in a single pass, so the ampersand that starts an added
 * entity is not escaped again.
 */
#include "file/VVHtmlText.h"

#include <algorithm>
#include <iterator>

void VVAppendHtmlEscaped(VVString& out, std::string_view text) {
    struct Escape {
        char c;
        const char* entity;
    };
    static constexpr Escape kEscapes[] = {
        {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&#39;"}};
    for (const char c : text) {
        const auto* escape = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                          [c](const Escape& e) { return e.c == c; });
        // Bytes of multibyte UTF-8 characters match no entry and pass unchanged.
        if (escape != std::end(kEscapes))
            out.append(escape->entity);
        else
            out.append(c);
    }
}
