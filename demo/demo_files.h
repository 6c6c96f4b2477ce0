#pragma once

#include <QString>

#include <functional>

class FakeChatModel;
class FakeFileRoutes;

// The files of the demo, made when the server starts: two PDF documents, a
// zip archive, two 2 s voice notes and a short piece of music, served by the
// file routes and sent as messages of both sides of the one-to-one chat of
// `selfId` and `peerId` (one of the PDFs shared from the cloud drive).
// `timeOf` gives the server time of a number of minutes before the start.
void addDemoFileMessages(FakeFileRoutes &files, FakeChatModel &model, const QString &conversationId,
                         const QString &selfId, const QString &peerId, const std::function<QString(int)> &timeOf);
