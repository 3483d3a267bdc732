// name_pattern.h: file-name wildcards as directory searches have always matched them.
#pragma once

// True when name matches pattern: '*' matches any run of characters (also none), '?' exactly
// one character, single-byte letters match either case, and a two-byte character is one
// character that matches only itself. A pattern ending in ".*" also matches names without
// that extension, so "*.*" matches every name.
bool MatchNamePattern(const char* pattern, const char* name);
