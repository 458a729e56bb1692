/*
 * Builds the text logged when a printf format fails: the format, then the problem in brackets.
 */
#include "plogger/formatted_logger.h"

namespace peldor::plogger {

std::string FormattedLogger::BadFormat(std::string_view format, const char* problem) {
  std::string text(format);
  text += " [bad log format: ";
  text += problem;
  text += ']';
  return text;
}

}  // namespace peldor::plogger
