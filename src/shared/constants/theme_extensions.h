#pragma once

#include "shared/constants/theme_box_decoration.h"
#include "shared/constants/theme_data.h"
#include "shared/constants/theme_insets.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QVariantAnimation;
class QQmlEngine;
class ThemeProvider;

// What every screen reads its look from: colours, font sizes, paddings and
// decorations of the theme in effect, and the four snack-bar helpers. The
// theme is rebuilt from ThemeProvider whenever it notifies or the layout
// switches between narrow and wide.
class ThemeExtensions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(ThemeData theme READ theme NOTIFY themeChanged)
    Q_PROPERTY(ThemeTextTheme textTheme READ textTheme NOTIFY themeChanged)
    Q_PROPERTY(QColor primaryColor READ primaryColor NOTIFY themeChanged)
    Q_PROPERTY(QColor textPrimary READ textPrimary NOTIFY themeChanged)
    Q_PROPERTY(QColor textSecondary READ textSecondary NOTIFY themeChanged)
    Q_PROPERTY(QColor textTertiary READ textTertiary NOTIFY themeChanged)
    Q_PROPERTY(QColor textDisabled READ textDisabled NOTIFY themeChanged)
    Q_PROPERTY(QColor surfaceColor READ surfaceColor NOTIFY themeChanged)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor NOTIFY themeChanged)
    Q_PROPERTY(QColor dividerColor READ dividerColor NOTIFY themeChanged)
    Q_PROPERTY(QColor borderColor READ borderColor NOTIFY themeChanged)
    Q_PROPERTY(QColor unselectedColor READ unselectedColor NOTIFY themeChanged)
    Q_PROPERTY(qreal fontSizeXSmall READ fontSizeXSmall NOTIFY themeChanged)
    Q_PROPERTY(qreal fontSizeSmall READ fontSizeSmall NOTIFY themeChanged)
    Q_PROPERTY(qreal fontSizeRegular READ fontSizeRegular NOTIFY themeChanged)
    Q_PROPERTY(qreal fontSizeMedium READ fontSizeMedium NOTIFY themeChanged)
    Q_PROPERTY(qreal fontSizeLarge READ fontSizeLarge NOTIFY themeChanged)
    Q_PROPERTY(qreal fontSizeXL READ fontSizeXL NOTIFY themeChanged)
    Q_PROPERTY(qreal fontSizeXXL READ fontSizeXXL NOTIFY themeChanged)
    Q_PROPERTY(ThemeTextStyle titleLargeStyle READ titleLargeStyle NOTIFY themeChanged)
    Q_PROPERTY(ThemeTextStyle titleMediumStyle READ titleMediumStyle NOTIFY themeChanged)
    Q_PROPERTY(ThemeTextStyle bodyMediumStyle READ bodyMediumStyle NOTIFY themeChanged)
    Q_PROPERTY(ThemeTextStyle bodySmallStyle READ bodySmallStyle NOTIFY themeChanged)
    Q_PROPERTY(ThemeTextStyle labelMediumStyle READ labelMediumStyle NOTIFY themeChanged)
    Q_PROPERTY(ThemeTextStyle labelSmallStyle READ labelSmallStyle NOTIFY themeChanged)
    Q_PROPERTY(qreal radiusXLarge READ radiusXLarge CONSTANT)
    Q_PROPERTY(QColor barrierColor READ barrierColor CONSTANT)
    Q_PROPERTY(ThemeInsets paddingSmall READ paddingSmall CONSTANT)
    Q_PROPERTY(ThemeInsets paddingSymmetricMedium READ paddingSymmetricMedium CONSTANT)
    Q_PROPERTY(ThemeInsets paddingHorizontalLarge READ paddingHorizontalLarge CONSTANT)
    Q_PROPERTY(QVariantList shadowListSmall READ qmlShadowListSmall CONSTANT)
    Q_PROPERTY(ThemeBoxDecoration cardDecoration READ cardDecoration NOTIFY themeChanged)
    Q_PROPERTY(ThemeBoxDecoration inputDecoration READ inputDecoration NOTIFY themeChanged)
    // How long a change of theme takes to blend in; 0 (the default) switches at once.
    Q_PROPERTY(
        int transitionDuration READ transitionDuration WRITE setTransitionDuration NOTIFY transitionDurationChanged)

public:
    // Unselected items (tab labels, icons) by brightness.
    static constexpr QRgb kUnselectedLight = 0xFF909399;
    static constexpr QRgb kUnselectedDark = 0xFF808080;
    // Behind modal dialogs and sheets, in either palette: black at alpha 0x8A.
    static constexpr QRgb kBarrier = 0x8A000000;

    explicit ThemeExtensions(ThemeProvider &provider, QObject *parent = nullptr);
    ~ThemeExtensions() override;

    // The process instance, over ThemeProvider::instance().
    static ThemeExtensions &instance();
    // The process instance for QML; C++ keeps ownership.
    static ThemeExtensions *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    const ThemeData &theme() const { return m_theme; }
    // The theme in effect once a transition under way has ended.
    const ThemeData &targetTheme() const { return m_target; }

    int transitionDuration() const { return m_transitionDuration; }
    void setTransitionDuration(int milliseconds);
    const ThemeTextTheme &textTheme() const { return m_theme.textTheme; }

    QColor primaryColor() const { return m_theme.primaryColor; }
    QColor textPrimary() const;
    QColor textSecondary() const;
    QColor textTertiary() const;
    QColor textDisabled() const { return m_theme.hintColor; }
    QColor surfaceColor() const { return m_theme.cardColor; }
    // The page background by brightness. It stays opaque in the wide layout;
    // the theme's own scaffoldBackgroundColor is the one that turns transparent.
    QColor backgroundColor() const;
    QColor dividerColor() const;
    QColor borderColor() const { return dividerColor(); }
    QColor unselectedColor() const;

    qreal fontSizeXSmall() const;
    qreal fontSizeSmall() const;
    qreal fontSizeRegular() const;
    qreal fontSizeMedium() const;
    qreal fontSizeLarge() const;
    qreal fontSizeXL() const;
    qreal fontSizeXXL() const;

    ThemeTextStyle titleLargeStyle() const { return m_theme.textTheme.titleLarge; }
    ThemeTextStyle titleMediumStyle() const { return m_theme.textTheme.titleMedium; }
    ThemeTextStyle bodyMediumStyle() const { return m_theme.textTheme.bodyMedium; }
    ThemeTextStyle bodySmallStyle() const { return m_theme.textTheme.bodySmall; }
    ThemeTextStyle labelMediumStyle() const { return m_theme.textTheme.labelMedium; }
    ThemeTextStyle labelSmallStyle() const { return m_theme.textTheme.labelSmall; }

    static qreal radiusXLarge() { return 16; }
    static QColor barrierColor() { return QColor::fromRgba(kBarrier); }
    static ThemeInsets paddingSmall() { return {.left = 8, .top = 8, .right = 8, .bottom = 8}; }
    static ThemeInsets paddingSymmetricMedium() { return {.left = 16, .top = 8, .right = 16, .bottom = 8}; }
    static ThemeInsets paddingHorizontalLarge() { return {.left = 24, .top = 0, .right = 24, .bottom = 0}; }
    static QList<ThemeBoxShadow> shadowListSmall();
    ThemeBoxDecoration cardDecoration() const;
    ThemeBoxDecoration inputDecoration() const;

    // Each shows `message` as a floating snack bar for 2 s, in place of the
    // one on screen; nothing when `context` (an item of the calling page) is
    // gone or no longer in a window.
    Q_INVOKABLE void showSnackBar(QObject *context, const QString &message);
    Q_INVOKABLE void showErrorSnackBar(QObject *context, const QString &message);
    Q_INVOKABLE void showSuccessSnackBar(QObject *context, const QString &message);
    Q_INVOKABLE void showWarningSnackBar(QObject *context, const QString &message);

signals:
    void themeChanged();
    void transitionDurationChanged();

private:
    void rebuild();
    void show(QObject *context, const QString &message, const QColor &background);
    QVariantList qmlShadowListSmall() const;

    ThemeProvider &m_provider;
    // What is drawn now, and where a transition is heading.
    ThemeData m_theme;
    ThemeData m_target;
    int m_transitionDuration = 0;
    QPointer<QVariantAnimation> m_transition;
};
