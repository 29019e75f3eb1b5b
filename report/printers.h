// The two printers of the report, both sinks that write as the report is
// built: plain text in sections for a terminal or a pipe, and one JSON
// document for scripts.
//
// Texts from the files are code page 437. The plain printer shows them in
// double quotes, bytes 128 to 255 as their code page 437 characters in UTF-8,
// and escapes a backslash, a double quote and the control bytes (\t, \xNN).
// The JSON printer writes bytes 128 to 255 as their code page 437 characters
// (UTF-8) and the control bytes 0 to 31 and 127 as the JSON escapes of the
// same code points (\t, \n, \u0001, ...), so every byte keeps its meaning.
#pragma once
#include <memory>
#include <ostream>

#include "report/report_model.h"

namespace swreport {

std::unique_ptr<ReportSink> make_text_printer(std::ostream& out);
std::unique_ptr<ReportSink> make_json_printer(std::ostream& out, std::string version);

}  // namespace swreport
