#pragma once

#include <cstddef>
#include <string>

// Comma-separated values as spreadsheets read them: the text of `buf` from `start` on is one
// field, written as it stands; this puts it in double quotes (inner quotes doubled) when it
// holds a comma, a double quote, CR or LF. The text is UTF-8; only ASCII bytes are looked at.
void quote_csv_field(std::string& buf, std::size_t start);
