#include "core/utils/pinyin_initial.h"

#include "core/utils/logger.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <unicode/translit.h>
#include <unicode/uscript.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// ICU builds its Han-to-Latin transliterator from large rule tables: made on
// first use, then every spelled character is remembered. A transliterator is
// not safe to share between threads, hence the lock.
class PinyinSpeller
{
public:
    static PinyinSpeller &instance()
    {
        static PinyinSpeller speller;
        return speller;
    }

    QString spell(char32_t codePoint)
    {
        QMutexLocker lock(&m_mutex);
        const auto cached = m_cache.constFind(codePoint);
        if (cached != m_cache.cend()) return *cached;
        const QString spelled = convert(codePoint);
        m_cache.insert(codePoint, spelled);
        return spelled;
    }

private:
    PinyinSpeller()
    {
        UErrorCode status = U_ZERO_ERROR;
        m_transliterator.reset(
            icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8("Han-Latin; Latin-ASCII"), UTRANS_FORWARD,
                                                status));
        if (U_FAILURE(status)) {
            m_transliterator.reset();
            Logger::error(u"拼音转换不可用: "_s + QString::fromLatin1(u_errorName(status)), u"PinyinInitial"_s);
        }
    }

    QString convert(char32_t codePoint) const
    {
        const QString character = QString::fromUcs4(&codePoint, 1);
        UErrorCode status = U_ZERO_ERROR;
        if (uscript_getScript(UChar32(codePoint), &status) != USCRIPT_HAN || U_FAILURE(status)) return character;
        if (!m_transliterator) return {};
        icu::UnicodeString text{UChar32(codePoint)};
        m_transliterator->transliterate(text);
        const QString spelled =
            QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length()).trimmed();
        // A character the tables do not know comes back as it was: no spelling.
        for (const QChar unit : spelled)
            if (unit.unicode() > 0x7f) return {};
        return spelled;
    }

    QMutex m_mutex;
    QHash<char32_t, QString> m_cache;
    std::unique_ptr<icu::Transliterator> m_transliterator;
};

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}
} // namespace

namespace PinyinInitial {

QString spell(char32_t codePoint)
{
    return PinyinSpeller::instance().spell(codePoint);
}

QString of(const QString &name)
{
    if (name.isEmpty()) return u"#"_s;
    const QChar first = name.front();
    if (isAsciiLetter(first)) return first.toUpper();

    char32_t codePoint = first.unicode();
    if (first.isHighSurrogate() && name.size() > 1 && name.at(1).isLowSurrogate())
        codePoint = QChar::surrogateToUcs4(first, name.at(1));
    const QString spelled = spell(codePoint);
    if (spelled.isEmpty()) return u"#"_s;
    // The whole first character: a surrogate pair stays together.
    const qsizetype length = spelled.front().isHighSurrogate() && spelled.size() > 1 ? 2 : 1;
    return spelled.left(length).toUpper();
}

} // namespace PinyinInitial
