#include "core/utils/temp_directory.h"
#include "test_registry.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;

// The process's private temporary folder: one per process, under the system's
// temporary folder, at an unguessable name, open to this user only.
class TestTempDirectory : public QObject
{
    Q_OBJECT

private slots:
    void oneFolderPerProcessForThisUserOnly();
};

void TestTempDirectory::oneFolderPerProcessForThisUserOnly()
{
    const QString path = TempDirectory::path();
    QCOMPARE(TempDirectory::path(), path);

    const QFileInfo folder(path);
    QVERIFY(folder.isDir());
    QCOMPARE(folder.absoluteDir().canonicalPath(), QDir(QDir::tempPath()).canonicalPath());
    QCOMPARE(folder.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // "brevant-" and six random characters: another user cannot make it first.
    QVERIFY2(folder.fileName().startsWith(u"brevant-"_s) && folder.fileName().size() == 14,
             qPrintable(folder.fileName()));
}

BREVANT_TEST_APPLESS_MAIN(TestTempDirectory)
#include "tst_temp_directory.moc"
