// The shared fixture: all forms created once per test binary, as the program creates
// them, and the project emptied before every test.
#pragma once

#include "support/ModalScript.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

class TTreeNode;
class TTreeView;

namespace bw::test {

class AppFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds an article page by code and makes it active (as the article commands do).
    static int AddArticlePage();
    // Adds a node with a fresh payload (as marking does; field nodes re-sort the tree).
    static TTreeNode* AddNode(TTreeView* tree, TTreeNode* parent, const QString& text, int placeIndex, int flagInfo);

    // The start folder the main window took at creation (each test then gets its own).
    static QString StartDirAtCreation();

    QTemporaryDir tempDir;
};

// Empties the trees and articles and resets the project state, without any question.
void ResetProject();

}  // namespace bw::test
