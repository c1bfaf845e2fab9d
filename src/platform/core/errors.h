#pragma once

#include <stdexcept>
#include <string>

namespace korvex {

// Every failure of the system is an exception carrying the message the user sees, in UTF-8.
// The classes mirror the ones the report pack raises, so callers can tell read errors from
// print errors and so on.
class EKorvexError : public std::runtime_error {
public:
    explicit EKorvexError(const std::string& message) : std::runtime_error(message) {}
    const std::string Message() const { return what(); }
};

class EReportError : public EKorvexError {
    using EKorvexError::EKorvexError;
};
class EPrintError : public EReportError {
    using EReportError::EReportError;
};
class EOutlineError : public EReportError {
    using EReportError::EReportError;
};
class EInvalidPropertyError : public EReportError {
    using EReportError::EReportError;
};

// Errors of the object stream.
class EFilerError : public EKorvexError {
    using EKorvexError::EKorvexError;
};
class EReadError : public EFilerError {
    using EFilerError::EFilerError;
};
class EWriteError : public EFilerError {
    using EFilerError::EFilerError;
};
class EClassNotFound : public EFilerError {
    using EFilerError::EFilerError;
};

// Errors of the preview's text search.
class ESearchError : public EReportError {
    using EReportError::EReportError;
};

} // namespace korvex
