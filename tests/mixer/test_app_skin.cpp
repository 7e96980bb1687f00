#include <gtest/gtest.h>

#include "content/RaveloxSkin.h"
#include "mixer/QssAppRavelox.h"
#include "tests/content/ContentFixture.h"
#include "tests/ui/UiTestSupport.h"

namespace {

class AppSkin : public ContentFixture {};

// With a surface the grid is the built-in skin's, and the track state follows its tracks.
TEST_F(AppSkin, StartTakesTheBuiltInSkinForItsSurface) {
    uitest::RecordingGuiAdaptor adaptor(base.get(), 640, 920);
    {
        QssAppRavelox app(base.get(), 640, 920, &adaptor);
        ASSERT_TRUE(app.start(sound));
        AudioGrid* grid = app.getGrid();
        ASSERT_NE(grid, nullptr);
        EXPECT_NE(dynamic_cast<RaveloxSkin*>(grid), nullptr);
        ASSERT_GT(grid->trackCount, 0);
        EXPECT_EQ(app.trackLocked.size(), static_cast<size_t>(grid->trackCount));
        // Every content cell of the skin lies on a track row.
        int contentCells = 0;
        for (int row = 0; row < grid->rows; ++row)
            for (int column = 0; column < grid->columns; ++column)
                if (app.cellKind(column, row) == kCellContent) {
                    ++contentCells;
                    EXPECT_GE(app.trackOfRow(row), 0) << column << "," << row;
                }
        EXPECT_EQ(contentCells, grid->trackCount * grid->cellsPerTrack);
    }
}

}  // namespace
