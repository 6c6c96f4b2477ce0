#include "features/contacts/tag_list_model.h"
#include "features/contacts/tag_name_list_model.h"
#include "model_signal_recorder.h"
#include "test_registry.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace Qt::StringLiterals;

using TagRenames = QHash<QString, QString>;

// The tag pages' list models: each change of the list reaches the views as
// the one row signal it is (so a dragged row keeps its delegate, a renamed
// one its place), checked by Qt's model tester all along.
class TestTagModels : public QObject
{
    Q_OBJECT

private slots:
    void nameListChanges_data();
    void nameListChanges();
    void selectionAndAddChips();
    void overviewCountsChangeInPlace();
};

void TestTagModels::nameListChanges_data()
{
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<TagRenames>("renamed");
    QTest::addColumn<QStringList>("signals_");
    QTest::newRow("added at the end") << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s} << TagRenames()
                                      << QStringList{u"insert 4-4"_s};
    QTest::newRow("deleted") << QStringList{u"a"_s, u"c"_s, u"d"_s} << TagRenames() << QStringList{u"remove 1-1"_s};
    QTest::newRow("the first dragged to the end: one move")
        << QStringList{u"b"_s, u"c"_s, u"d"_s, u"a"_s} << TagRenames() << QStringList{u"move 0->4"_s};
    QTest::newRow("renamed in place") << QStringList{u"a"_s, u"x"_s, u"c"_s, u"d"_s} << TagRenames{{u"b"_s, u"x"_s}}
                                      << QStringList{u"data 1 name,selected,addsTag"_s};
    QTest::newRow("every one deleted") << QStringList() << TagRenames() << QStringList{u"remove 0-3"_s};
}

void TestTagModels::nameListChanges()
{
    QFETCH(QStringList, after);
    QFETCH(TagRenames, renamed);
    QFETCH(QStringList, signals_);
    TagNameListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setNames({u"a"_s, u"b"_s, u"c"_s, u"d"_s});
    ModelSignalRecorder recorder(model);
    model.setNames(after, renamed);
    QCOMPARE(recorder.take(), signals_);
    QCOMPARE(model.names(), after);
    QCOMPARE(model.rowCount(), after.size());
    for (int row = 0; row < after.size(); ++row)
        QCOMPARE(model.data(model.index(row), TagNameListModel::NameRole).toString(), after.at(row));
}

// Selection changes only the rows whose state changed; a name equal to the add chip's text reads as one.
void TestTagModels::selectionAndAddChips()
{
    TagNameListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setNames({u"同事"_s, u"添加标签"_s, u"朋友"_s});
    ModelSignalRecorder recorder(model);
    model.setSelected({u"朋友"_s, u"不在目录里"_s});
    QCOMPARE(recorder.take(), QStringList{u"data 2 selected"_s});
    model.setSelected({u"同事"_s});
    QCOMPARE(recorder.take(), (QStringList{u"data 0 selected"_s, u"data 2 selected"_s}));
    const auto roleOf = [&](int row, int role) { return model.data(model.index(row), role).toBool(); };
    QVERIFY(roleOf(0, TagNameListModel::SelectedRole));
    QVERIFY(!roleOf(2, TagNameListModel::SelectedRole));
    QVERIFY(roleOf(1, TagNameListModel::AddsTagRole));
    QVERIFY(!roleOf(0, TagNameListModel::AddsTagRole));
}

void TestTagModels::overviewCountsChangeInPlace()
{
    TagListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRows({{u"未设置标签"_s, 1}, {u"同事"_s, 2}, {u"朋友"_s, 0}});
    ModelSignalRecorder recorder(model);
    model.setRows({{u"未设置标签"_s, 1}, {u"同事"_s, 3}, {u"朋友"_s, 0}});
    QCOMPARE(recorder.take(), QStringList{u"data 1 count"_s});
    // Two rows of one name (a catalogue tag named like the untagged row) stay two rows.
    model.setRows({{u"未设置标签"_s, 1}, {u"同事"_s, 3}, {u"未设置标签"_s, 1}});
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.data(model.index(2), TagListModel::NameRole).toString(), u"未设置标签"_s);
    QCOMPARE(model.data(model.index(2), TagListModel::CountRole).toInt(), 1);
}

BREVANT_TEST_APPLESS_MAIN(TestTagModels)
#include "tst_tag_models.moc"
