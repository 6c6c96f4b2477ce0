#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What a page hands its file list: where the list starts (a folder id, ""
// for the drive's root, and its title) and whether it draws a grid. The list
// takes the start as it is shown and follows the grid flag.
class CloudFileListConfig : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString rootFolderId MEMBER m_rootFolderId NOTIFY changed)
    Q_PROPERTY(QString rootTitle MEMBER m_rootTitle NOTIFY changed)
    Q_PROPERTY(bool isGridView READ isGridView WRITE setGridView NOTIFY changed)

public:
    using QObject::QObject;

    QString rootFolderId() const { return m_rootFolderId; }
    QString rootTitle() const { return m_rootTitle; }
    bool isGridView() const { return m_isGridView; }
    void setGridView(bool grid)
    {
        if (grid == m_isGridView) return;
        m_isGridView = grid;
        emit changed();
    }

signals:
    void changed();

private:
    QString m_rootFolderId;
    QString m_rootTitle = QStringLiteral("网盘");
    bool m_isGridView = false;
};
