#pragma once

#include <gtest/gtest.h>
#include <memory>

#include "workbookmaker.h"

// Tests that make their workbooks through one office, started once for the suite.
class WorkbookSuite : public ::testing::Test {
protected:
    static std::unique_ptr<WorkbookMaker> &Maker()
    {
        static std::unique_ptr<WorkbookMaker> maker;
        return maker;
    }
    static void SetUpTestSuite() { Maker() = std::make_unique<WorkbookMaker>(); }
    static void TearDownTestSuite() { Maker().reset(); }
};
