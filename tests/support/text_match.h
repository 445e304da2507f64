// Pattern checks on program output: POSIX extended regular expressions through the C library,
// so that a test need not instantiate <regex> (seconds of compile time per file). In a pattern,
// '.' and bracket lists do not match a newline; use [0-9], [[:space:]] and [^[:space:]] for the
// classes (there is no \d or \s).
#pragma once
#include <string>
#include <vector>

// Whether `pattern` matches the whole of `text`. With `groups`, they get the whole match
// followed by each parenthesised group's text ("" for a group that took no part).
bool text_matches(const std::string& text, const std::string& pattern, std::vector<std::string>* groups = nullptr);

// Whether `pattern` matches somewhere in `text` (the leftmost match goes into `groups`).
bool text_contains(const std::string& text, const std::string& pattern, std::vector<std::string>* groups = nullptr);

// Every match of `pattern` in `text`, left to right without overlaps, each as its groups.
std::vector<std::vector<std::string>> text_find_all(const std::string& text, const std::string& pattern);
