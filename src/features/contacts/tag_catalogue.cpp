/*
 * Reads the tag list from the signed-in user's settings and saves a new one by sending the
 * complete settings record.
 */
#include "features/contacts/tag_catalogue.h"

#include "core/models/user_settings.h"
#include "features/auth/auth_provider.h"

QStringList TagCatalogue::of(const AuthProvider *auth)
{
    if (!auth || !auth->currentUser() || !auth->currentUser()->settings) return UserSettings::defaultTags();
    return auth->currentUser()->settings->tags;
}

QString TagCatalogue::sessionOf(const AuthProvider *auth)
{
    return auth && auth->currentUser() ? auth->currentUser()->objectId : QString();
}

QCoro::Task<bool> TagCatalogue::save(QPointer<AuthProvider> auth, QStringList tags)
{
    if (!auth || !auth->currentUser()) co_return false;
    // Starts from the record as held, because the whole record is sent; changes sets the tags
    // alone, so an edit of them does not stand for the other settings.
    const UserSettings held = auth->currentUser()->settings.value_or(UserSettings());
    UserSettings::Changes changes;
    changes.tags = tags;
    auto update = auth->updateUserSettings(held.copyWith(changes));
    co_return co_await update;
}
