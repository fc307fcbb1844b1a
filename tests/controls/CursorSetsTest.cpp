/*
 * Checks that each entry of the base cursor set becomes a 32-by-32 bitmap cursor whose hot spot
 * matches the table and lies on drawn pixels. Ids with no cursor, even after the custom ones are
 * loaded, fall back to the arrow.
 */
#include <gtest/gtest.h>

#include <QPixmap>

#include "controls/CursorSets.h"

using namespace glimora;

TEST(CursorSets, BaseSetCarriesItsHotSpotsAndOtherIdsShowTheArrow)
{
    for (const TBaseCursor& c : BaseCursors) {
        ASSERT_TRUE(HasProgramCursor(c.Id)) << c.Id;
        QCursor cur = ProgramCursor(c.Id);
        EXPECT_EQ(cur.shape(), Qt::BitmapCursor) << c.Id;
        EXPECT_EQ(cur.hotSpot(), QPoint(c.HotX, c.HotY)) << c.Id;
        EXPECT_EQ(cur.pixmap().size(), QSize(32, 32)) << c.Id;
        // The tip or centre the hot spot names is drawn, not empty space.
        QImage img = cur.pixmap().toImage();
        bool inkNear = false;
        // Looks at the 3-by-3 neighbourhood of the hot spot, skipping points outside the 32-by-32
        // picture, so a hot spot on an edge pixel is still tested.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (QRect(0, 0, 32, 32).contains(c.HotX + dx, c.HotY + dy))
                    inkNear |= qAlpha(img.pixel(c.HotX + dx, c.HotY + dy)) != 0;
        EXPECT_TRUE(inkNear) << c.Id;
    }
    LoadCustomCursors();
    for (int id : {204, 247, 300, 398, 0}) {
        EXPECT_FALSE(HasProgramCursor(id)) << id;
        EXPECT_EQ(ProgramCursor(id).shape(), Qt::ArrowCursor) << id;
    }
}
