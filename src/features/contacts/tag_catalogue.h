#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QStringList>

class AuthProvider;

// The user's tag catalogue, as the tag pages read and save it: the tag list
// of the signed-in user's server-side settings. A user without a settings
// record has the default settings, hence the default catalogue; a catalogue
// saved empty stays empty.
class TagCatalogue
{
public:
    // The signed-in user's catalogue; the default one when the user has no
    // settings record, or nobody is signed in.
    static QStringList of(const AuthProvider *auth);
    // The signed-in user's id, empty with nobody: what work that waited
    // compares to tell that the session it began under still stands.
    static QString sessionOf(const AuthProvider *auth);

    // Sends the user's whole settings record (the default one when there is
    // none) with `tags` as its list, and gives whether the server took it;
    // the provider then holds and announces the user the server answered.
    // False at once, and nothing sent, with nobody signed in.
    static QCoro::Task<bool> save(QPointer<AuthProvider> auth, QStringList tags);
};
