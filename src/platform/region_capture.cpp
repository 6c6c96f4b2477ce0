/*
 * Joins code and text into UTF-8 bytes at construction, so what() only has to return a pointer.
 */
#include "platform/region_capture.h"

using namespace Qt::StringLiterals;

CaptureHostError::CaptureHostError(QString code, std::optional<QString> message)
    : m_code(std::move(code))
    , m_message(std::move(message))
    , m_what((m_code + (m_message ? u": "_s + *m_message : QString())).toUtf8())
{
}

RegionCapture::~RegionCapture() = default;
