#pragma once

#include "library/FileMan.h"
#include "library/LibBut.h"
#include "support/MouseEvents.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

/** Stands in for the person at the file dialogs: records every dialog asked for and answers
    with the files queued (an invalid File cancels; an empty queue cancels too). The question
    "File already exists" is answered from replaceAnswers (none queued: do not replace), and
    the notices of a name not taken are kept in notices. Each
    starts with no folder remembered, as a new process does. */
struct ScriptedChooser
{
    ScriptedChooser() { FileMan::forgetFolders(); }
    ~ScriptedChooser() { FileMan::forgetFolders(); }

    std::vector<FileDialogRequest> asked;
    std::deque<juce::File> answers;
    juce::StringArray replaceAsked;
    std::deque<bool> replaceAnswers;
    FileMan::ScopedReplaceQuestion replaceScope { [this] (const juce::File& file)
                                                  {
                                                      replaceAsked.add (file.getFileName());
                                                      if (replaceAnswers.empty())
                                                          return false;
                                                      const bool yes = replaceAnswers.front();
                                                      replaceAnswers.pop_front();
                                                      return yes;
                                                  } };
    /** What the user was told of a name not taken ("... is a folder in ..."), in order. */
    juce::StringArray notices;
    FileMan::ScopedNotice noticeScope { [this] (const juce::String&, const juce::String& text)
                                        { notices.add (text); } };
    FileMan::ScopedChooser scope { [this] (const FileDialogRequest& request)
                                   {
                                       asked.push_back (request);
                                       if (answers.empty())
                                           return juce::File();
                                       auto file = answers.front();
                                       answers.pop_front();
                                       return file;
                                   } };

    /** The titles of the dialogs shown, in order. */
    juce::StringArray titles() const
    {
        juce::StringArray result;
        for (const auto& r : asked)
            result.add (r.title);
        return result;
    }
};

/** A press on a library manager button, as the mouse gives it. */
inline void press (LibBut* button)
{
    ASSERT_NE (button, nullptr);
    button->mouseDown (mouseAt (*button, 10.0f, 10.0f));
}

/** A press and release on a row of a list (rows of 34 pixels). */
inline void pressRow (juce::Component& list, int visibleRow)
{
    list.mouseDown (mouseAt (list, 50.0f, (float) (34 * visibleRow + 10)));
    list.mouseUp (mouseAt (list, 50.0f, (float) (34 * visibleRow + 10)));
}

inline juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}
