// The plug-in's program-wide state as a test found it: a test that sets the video
// clock or the timecode flags puts them back when it ends, however it ends, so the
// tests of one binary can run together in any order.
#pragma once

#include "X-Tarnwick.h"

class SavedPluginGlobals {
  public:
    SavedPluginGlobals()
        : fieldsPerSec(fields_per_sec), ustPerMsc(video_ust_per_msc), pair(LastKnownGoodPair),
          nowMsc(NowMSC), nextMsc(NextMSC), lastMsc(LastMSC), dropFrame(IsDropFrame),
          frameRate(FrmPerSec) {}
    ~SavedPluginGlobals() {
        fields_per_sec = fieldsPerSec;
        video_ust_per_msc = ustPerMsc;
        LastKnownGoodPair = pair;
        NowMSC = nowMsc;
        NextMSC = nextMsc;
        LastMSC = lastMsc;
        IsDropFrame = dropFrame;
        FrmPerSec = frameRate;
    }
    SavedPluginGlobals(const SavedPluginGlobals&) = delete;
    SavedPluginGlobals& operator=(const SavedPluginGlobals&) = delete;

  private:
    double fieldsPerSec;
    double ustPerMsc;
    UstMscPair pair;
    int64_t nowMsc;
    int64_t nextMsc;
    int64_t lastMsc;
    int16_t dropFrame;
    int16_t frameRate;
};
