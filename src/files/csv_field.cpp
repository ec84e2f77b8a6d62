/*
 * Scans the field once for a comma, quote, CR or LF and, only then, rebuilds it in quotes, e.g.
 * a"b becomes "a""b".
 */
#include "files/csv_field.h"

void quote_csv_field(std::string& buf, std::size_t start) {
    if (buf.find_first_of(",\"\r\n", start) == std::string::npos)
        return;
    std::string quoted = "\"";
    for (std::size_t i = start; i < buf.size(); ++i) {
        quoted.push_back(buf[i]);
        if (buf[i] == '"')
            quoted.push_back('"');
    }
    quoted.push_back('"');
    buf.replace(start, std::string::npos, quoted);
}
