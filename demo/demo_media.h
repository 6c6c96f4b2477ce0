#pragma once

#include <QString>

#include <functional>

class FakeChatModel;
class FakeFileRoutes;

// The pictures, the video and the cards of the demo, made when the server
// starts: a wide 4000 × 1000, a tall 1000 × 4000 and a 3840 × 2160 JPEG
// photo, each with a thumbnail, a short video with its thumbnail and length,
// a location, a contact card, a note with media, a chat record of ten
// entries and a recalled message of each side, sent in the conversation
// `conversationId` by `selfId` and `peerId` in turn. `timeOf` gives the
// server time of a number of minutes before the start.
void addDemoMediaMessages(FakeFileRoutes &files, FakeChatModel &model, const QString &conversationId,
                          const QString &selfId, const QString &peerId, const std::function<QString(int)> &timeOf);
