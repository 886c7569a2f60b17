// A statistic set's title: the receiver's name followed by the set's own
// suffix (" X", " dXY", ...). The seven sets of a receiver share one copy of
// the name, which a file may make megabytes long; the whole title is put
// together only where a caller asks for it.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace tally {

class tTitle {
public:
    tTitle() = default;
    // A whole title as one text.
    tTitle(std::string text);  // NOLINT(google-explicit-constructor): titles are assigned as texts
    tTitle(const char* text) : tTitle(std::string(text)) {}  // NOLINT(google-explicit-constructor)
    // A shared name and a suffix of static storage (a literal).
    tTitle(std::shared_ptr<const std::string> name, std::string_view suffix);

    // The name part (the whole text for a title given as one text) and the
    // suffix.
    std::string_view Name() const { return name_ ? std::string_view(*name_) : std::string_view(); }
    std::string_view Suffix() const { return suffix_; }

    std::string str() const;
    operator std::string() const { return str(); }  // NOLINT(google-explicit-constructor)
    std::size_t size() const { return Name().size() + suffix_.size(); }
    bool empty() const { return size() == 0; }
    void clear() { *this = tTitle(); }
    // Appends the whole title without an intermediate copy.
    void AppendTo(std::string& out) const;
    bool EndsWith(std::string_view tail) const;

    friend bool operator==(const tTitle& a, const tTitle& b);
    friend bool operator==(const tTitle& a, std::string_view b);
    friend bool operator==(const tTitle& a, const std::string& b) { return a == std::string_view(b); }
    friend bool operator==(const tTitle& a, const char* b) { return a == std::string_view(b); }
    friend std::ostream& operator<<(std::ostream& out, const tTitle& t) { return out << t.Name() << t.Suffix(); }

private:
    std::shared_ptr<const std::string> name_;
    std::string_view suffix_;
};

// The title cut after `maxChars` characters with "…", as ElideText cuts a
// text, without putting a long title together first.
std::string ElidedTitle(const tTitle& title, std::size_t maxChars);

}  // namespace tally
