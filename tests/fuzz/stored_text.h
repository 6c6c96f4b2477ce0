#pragma once

#include "core/utils/storage_service.h"

#include <QTemporaryDir>

#include <memory>

// A preferences store whose reads return what the fuzzer made, as a
// tampered or damaged settings file would hold. Writes go to a throwaway file.
class StoredText : public StorageService
{
public:
    StoredText();

    void setText(const QString &text) { m_text = text; }

    std::optional<QString> getString(const QString &) const override { return m_text; }
    // The text split at line breaks, as a list preference.
    std::optional<QStringList> getStringList(const QString &) const override { return m_text.split(u'\n'); }

private:
    QString m_text;
};
