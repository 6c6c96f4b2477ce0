/*
 * Gives QML and C++ code the current theme as colours, font sizes and box decorations, and passes
 * snack bar messages to the queue. A provider change runs rebuild, which computes a target theme
 * and either installs it at once or starts an animation that writes blended themes to m_theme.
 * Each step emits themeChanged, and the getters read m_theme, so they return values in between
 * during a transition.
 */
#include "shared/constants/theme_extensions.h"

#include "core/providers/theme_provider.h"
#include "shared/constants/app_theme.h"
#include "shared/utils/snack_bar_queue.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QQmlEngine>
#include <QQuickItem>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace {
// A role's value, or the stated fallback when the theme leaves the role unset.
QColor colorOr(const ThemeTextStyle &style, QRgb fallback)
{
    return style.hasColor() ? style.color : QColor::fromRgba(fallback);
}

qreal sizeOr(const ThemeTextStyle &style, qreal fallback)
{
    return style.hasFontSize() ? style.fontSize : fallback;
}
} // namespace

ThemeExtensions::ThemeExtensions(ThemeProvider &provider, QObject *parent)
    : QObject(parent)
    , m_provider(provider)
{
    rebuild();
    connect(&provider, &ThemeProvider::changed, this, &ThemeExtensions::rebuild);
    connect(&provider, &ThemeProvider::isLandscapeChanged, this, &ThemeExtensions::rebuild);
}

ThemeExtensions::~ThemeExtensions()
{
    // The running animation belongs to the application, not to this object, so it has to be
    // deleted here. If the application has already deleted it, the pointer is null and nothing
    // happens.
    delete m_transition.data();
}

ThemeExtensions &ThemeExtensions::instance()
{
    static ThemeExtensions extensions(ThemeProvider::instance());
    return extensions;
}

ThemeExtensions *ThemeExtensions::create(QQmlEngine *, QJSEngine *)
{
    ThemeExtensions *extensions = &instance();
    // This is a static C++ object; without the explicit ownership the QML engine could try to
    // delete it.
    QJSEngine::setObjectOwnership(extensions, QJSEngine::CppOwnership);
    return extensions;
}

void ThemeExtensions::setTransitionDuration(int milliseconds)
{
    if (m_transitionDuration == milliseconds) return;
    // Takes effect at the next rebuild; a transition already running keeps its own duration.
    m_transitionDuration = milliseconds;
    emit transitionDurationChanged();
}

void ThemeExtensions::rebuild()
{
    ThemeData target = AppTheme::getThemeData(m_provider.primaryColor(), m_provider.isDarkMode(),
                                              m_provider.isLandscape(), m_provider.fontSize());
    // Nothing to do if a transition is already heading for this target, or if the target is
    // already on screen. When one change raises both provider signals, the second call ends here
    // and does not restart the animation.
    if (target == m_target && (m_transition || target == m_theme)) return;
    m_target = std::move(target);
    // Deleting a running animation emits no finished, so the old transition can no longer write to
    // m_theme.
    delete m_transition.data();
    if (m_transitionDuration <= 0) {
        m_theme = m_target;
        emit themeChanged();
        return;
    }
    // From what is on screen now, also when an earlier transition was half-way.
    // The application owns it: an animation cannot outlive the animation
    // timer, which goes with the application, while this object is process-wide.
    auto *transition = new QVariantAnimation(QCoreApplication::instance());
    m_transition = transition;
    transition->setDuration(m_transitionDuration);
    transition->setStartValue(0.0);
    transition->setEndValue(1.0);
    // `from` is a copy because m_theme changes with each step. Moving from 0 to 10, progress 0.5
    // gives 5 and 0.6 gives 6; starting from the current value instead, the second step would give
    // 8.
    connect(transition, &QVariantAnimation::valueChanged, this, [this, from = m_theme](const QVariant &progress) {
        m_theme = AppTheme::lerp(from, m_target, progress.toReal());
        emit themeChanged();
    });
    // The animation is still emitting here, hence deleteLater. A last step at progress 1 has
    // already put the target in m_theme, and the comparison then saves a second themeChanged.
    connect(transition, &QVariantAnimation::finished, this, [this, transition] {
        transition->deleteLater();
        if (m_theme == m_target) return;
        m_theme = m_target;
        emit themeChanged();
    });
    transition->start();
}

QColor ThemeExtensions::textPrimary() const
{
    return colorOr(m_theme.textTheme.bodyLarge, 0xFF000000);
}

QColor ThemeExtensions::textSecondary() const
{
    return colorOr(m_theme.textTheme.bodyMedium, 0xFF9E9E9E);
}

QColor ThemeExtensions::textTertiary() const
{
    return colorOr(m_theme.textTheme.bodySmall, 0xFF757575);
}

QColor ThemeExtensions::backgroundColor() const
{
    // Chosen by brightness and not read from scaffoldBackgroundColor, which is transparent in
    // landscape; this colour is opaque in both layouts.
    return QColor::fromRgba(m_theme.colorScheme.isDark ? AppTheme::kBackgroundDark : AppTheme::kBackgroundLight);
}

QColor ThemeExtensions::dividerColor() const
{
    return QColor::fromRgba(m_theme.colorScheme.isDark ? AppTheme::kDividerDark : AppTheme::kDividerLight);
}

QColor ThemeExtensions::unselectedColor() const
{
    return QColor::fromRgba(m_theme.colorScheme.isDark ? kUnselectedDark : kUnselectedLight);
}

qreal ThemeExtensions::fontSizeXSmall() const
{
    // The size getters fall back to a fixed size when their role has none. With a base size of 14
    // in portrait, the seven roles give 9.94, 12.04, 14, 15.96, 18.06, 20.02 and 23.94, close to
    // the fallbacks 10 to 24.
    return sizeOr(m_theme.textTheme.labelSmall, 10);
}

qreal ThemeExtensions::fontSizeSmall() const
{
    return sizeOr(m_theme.textTheme.bodySmall, 12);
}

qreal ThemeExtensions::fontSizeRegular() const
{
    return sizeOr(m_theme.textTheme.bodyLarge, 14);
}

qreal ThemeExtensions::fontSizeMedium() const
{
    return sizeOr(m_theme.textTheme.titleLarge, 16);
}

qreal ThemeExtensions::fontSizeLarge() const
{
    return sizeOr(m_theme.textTheme.displaySmall, 18);
}

qreal ThemeExtensions::fontSizeXL() const
{
    return sizeOr(m_theme.textTheme.displayMedium, 20);
}

qreal ThemeExtensions::fontSizeXXL() const
{
    return sizeOr(m_theme.textTheme.displayLarge, 24);
}

QList<ThemeBoxShadow> ThemeExtensions::shadowListSmall()
{
    // Black with alpha 0x10, 16 of 255 or about 6%, in light and dark themes alike.
    return {ThemeBoxShadow{
        .color = QColor::fromRgba(0x10000000), .offsetX = 0, .offsetY = 1, .blurRadius = 2, .spreadRadius = 0}};
}

QVariantList ThemeExtensions::qmlShadowListSmall() const
{
    // A temporary decoration is built just to reuse its conversion to a QML list.
    return ThemeBoxDecoration{.shadows = shadowListSmall()}.qmlShadows();
}

ThemeBoxDecoration ThemeExtensions::cardDecoration() const
{
    // borderWidth keeps its default of 0, so a card has a shadow but no border; inputDecoration is
    // the opposite.
    return {.color = surfaceColor(), .radius = 8, .shadows = shadowListSmall()};
}

ThemeBoxDecoration ThemeExtensions::inputDecoration() const
{
    return {.color = surfaceColor(), .radius = 8, .borderColor = dividerColor(), .borderWidth = 1};
}

void ThemeExtensions::showSnackBar(QObject *context, const QString &message)
{
    // An invalid colour stands for no background chosen, unlike the three variants below.
    show(context, message, QColor());
}

void ThemeExtensions::showErrorSnackBar(QObject *context, const QString &message)
{
    show(context, message, QColor::fromRgba(AppTheme::kError));
}

void ThemeExtensions::showSuccessSnackBar(QObject *context, const QString &message)
{
    show(context, message, QColor::fromRgba(AppTheme::kSuccess));
}

void ThemeExtensions::showWarningSnackBar(QObject *context, const QString &message)
{
    show(context, message, QColor::fromRgba(AppTheme::kWarning));
}

void ThemeExtensions::show(QObject *context, const QString &message, const QColor &background)
{
    // A page that was closed meanwhile (a request finishing late) has no
    // window any more: its message is dropped.
    auto *item = qobject_cast<QQuickItem *>(context);
    // The cast also gives null for a null context or an object that is no QQuickItem, and the
    // message is dropped just the same.
    if (!item || !item->window()) return;
    // Floating with no outer margin is how the queue lays every bar out; the
    // display time left open is the queue's 2 s.
    const SnackBar snackBar{.message = message, .backgroundColor = background, .duration = std::nullopt};
    SnackBarQueue::instance().show(item, snackBar);
}
