// Draws the images of the panels' pictures and picture buttons into PNG
// files: the row-state palette, the status-bar buttons and the port pictures.
// They are drawn rather than copied so that they stay ours, and kept as files
// beside this program; run it again after a change here:
//   draw_panel_images ui/images
//
// Shapes only, no text: an image must read the same whatever fonts the
// machine has. The palette images are drawn at 32 pixels and shown at 16 in
// table cells, so every line is at least 3 pixels wide.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Outlines are largely derived from these fills with darker(n), a percentage: darker(150) divides
// the colour's brightness by 1.5. Changing a fill here therefore moves its border along with it.
const QColor kInk(40, 44, 52);
const QColor kGreen(30, 150, 60);
const QColor kRed(205, 40, 40);
const QColor kBlue(40, 100, 200);
const QColor kYellow(245, 195, 30);
const QColor kGrey(120, 124, 130);
const QColor kPaper(250, 250, 246);
const QColor kFolder(235, 180, 60);

using Draw = std::function<void(QPainter&)>;

// Round caps reach half the width past both end points, which has to be counted when a line ends
// near the image's edge. The plus of add.png runs from 8.5 to 23.5 with width 4 and so paints from
// 6.5 to 25.5.
QPen Stroke(const QColor& color, double width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// The 1.5 outline is centred on the circle, so the painted radius is 0.75 larger than the one
// given: radius 13 about 16 covers 2.25 to 29.75 of 32 pixels.
void Disc(QPainter& p, QPointF centre, double radius, const QColor& fill) {
    p.setPen(Stroke(fill.darker(130), 1.5));
    p.setBrush(fill);
    p.drawEllipse(centre, radius, radius);
}

// The last point is not joined to the first. The brush is left switched off, so a caller that
// fills a shape afterwards has to set its own.
void Polyline(QPainter& p, std::initializer_list<QPointF> points, const QPen& pen) {
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF(QList<QPointF>(points)));
}

// The closing edge is added by drawPolygon, so callers list a corner once and need not repeat the
// first.
void Polygon(QPainter& p, std::initializer_list<QPointF> points, const QColor& fill) {
    p.setPen(Stroke(fill.darker(140), 1.5));
    p.setBrush(fill);
    p.drawPolygon(QPolygonF(QList<QPointF>(points)));
}

// The half size is measured along the axes, not along the strokes: 9.5 about 16 puts the corners
// at 6.5 and 25.5, and a round pen of 6 carries the paint on to 3.5 and 28.5.
void Cross(QPainter& p, QPointF centre, double half, const QPen& pen) {
    p.setPen(pen);
    p.drawLine(centre + QPointF(-half, -half), centre + QPointF(half, half));
    p.drawLine(centre + QPointF(-half, half), centre + QPointF(half, -half));
}

// Here the half size is the length of an arm, without the caps of the pen.
void Plus(QPainter& p, QPointF centre, double half, const QPen& pen) {
    p.setPen(pen);
    p.drawLine(centre + QPointF(-half, 0), centre + QPointF(half, 0));
    p.drawLine(centre + QPointF(0, -half), centre + QPointF(0, half));
}

// An exclamation mark as a bar and a dot.
void Exclamation(QPainter& p, QPointF top, double length, const QColor& color) {
    // The bar's caps add 2 pixels at both ends. With the dot's centre 5.5 below the bar and a
    // radius of 2.3, a gap of 1.2 pixels stays between them. In all the mark reaches 7.8 below top
    // plus length: 25.8 in warning.png, above the triangle's base at 28.5.
    p.setPen(Stroke(color, 4));
    p.drawLine(top, top + QPointF(0, length));
    // Without a pen the dot keeps its radius of 2.3; an outline would eat into the narrow gap
    // above it.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(top + QPointF(0, length + 5.5), 2.3, 2.3);
}

// A small table: a header band and a grid.
void Grid(QPainter& p, QRectF r, const QColor& header) {
    // The frame is drawn twice: here with the paper fill that everything else lies on, and once
    // more at the end, because the header band and the grid lines paint over its inner half.
    p.setPen(Stroke(kInk, 1.5));
    p.setBrush(kPaper);
    p.drawRect(r);
    p.setPen(Qt::NoPen);
    p.setBrush(header);
    p.drawRect(QRectF(r.left(), r.top(), r.width(), r.height() / 4));
    p.setPen(QPen(kGrey, 1.2));
    // The three lines split the height into quarters, the first running along the lower edge of
    // the header band. A table 22 high from y = 4 gets them at 9.5, 15 and 20.5.
    for (int i = 1; i < 4; ++i) {
        const double y = r.top() + r.height() * i / 4;
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    }
    const double x = r.left() + r.width() / 3;
    // The column line starts below the header, which thus reads as one band across the table.
    p.drawLine(QPointF(x, r.top() + r.height() / 4), QPointF(x, r.bottom()));
    p.setPen(Stroke(kInk, 1.5));
    // The header's brush is still set at this point; without clearing it the second frame would
    // fill the whole table with that colour.
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}

void Play(QPainter& p, QRectF r, const QColor& fill) {
    Polygon(p, {r.topLeft(), QPointF(r.right(), r.center().y()), r.bottomLeft()}, fill);
}

// A gear of eight teeth with a hole.
void Gear(QPainter& p, QPointF centre, double radius, const QColor& fill) {
    // The outline has four points per tooth, 32 in all, 11.25 degrees apart. Of every four, the
    // first two lie on the full radius and the next two at 0.74 of it, which gives a tooth top, a
    // slope, a valley and a slope. For radius 14 the valleys lie at 10.36.
    QPainterPath gear;
    const int teeth = 8;
    QPolygonF outline;
    for (int i = 0; i < teeth * 4; ++i) {
        const double angle = i * M_PI / (teeth * 2);
        const double r = (i % 4 < 2) ? radius : radius * 0.74;
        outline << centre + QPointF(r * std::cos(angle), r * std::sin(angle));
    }
    gear.addPolygon(outline);
    // addPolygon leaves its subpath open; closing it gives the stroke the edge from the last point
    // back to the first.
    gear.closeSubpath();
    gear.addEllipse(centre, radius * 0.3, radius * 0.3);
    // With this rule the inner circle, which lies within the outline, counts as outside. The hole
    // stays unpainted and shows what is behind the gear.
    gear.setFillRule(Qt::OddEvenFill);
    p.setPen(Stroke(fill.darker(150), 1.5));
    p.setBrush(fill);
    p.drawPath(gear);
}

// Heights follow the rectangle while the side margins are fixed pixels, so the shape does not
// scale freely. The dark slot starts 14 from the right and the plate under it 7 from the left, so
// the slot stays on the plate from a width of 21 up; the callers use 22 and 24.
void Floppy(QPainter& p, QRectF r) {
    QPainterPath body;
    body.moveTo(r.topLeft());
    body.lineTo(r.right() - 6, r.top());
    body.lineTo(r.right(), r.top() + 6);
    body.lineTo(r.bottomRight());
    body.lineTo(r.bottomLeft());
    body.closeSubpath();
    p.setPen(Stroke(kBlue.darker(160), 1.5));
    p.setBrush(kBlue);
    p.drawPath(body);
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    p.drawRect(
        QRectF(r.left() + 5, r.top() + r.height() * 0.52, r.width() - 10, r.height() * 0.48 - 3));
    p.setBrush(QColor(200, 205, 215));
    p.drawRect(QRectF(r.left() + 7, r.top(), r.width() - 16, r.height() * 0.34));
    p.setBrush(kBlue.darker(140));
    p.drawRect(QRectF(r.right() - 14, r.top() + 2, 4, r.height() * 0.34 - 4));
}

// The back with its tab is drawn first, then the front over it. The open front leans 2 pixels
// beyond the right of the rectangle, so the caller must leave room there: load.png's rectangle
// ends at 28 and its front at 30.
void FolderShape(QPainter& p, QRectF r, bool open) {
    p.setPen(Stroke(kFolder.darker(150), 1.5));
    p.setBrush(kFolder.darker(115));
    QPainterPath back;
    back.moveTo(r.left(), r.bottom());
    back.lineTo(r.left(), r.top());
    back.lineTo(r.left() + r.width() * 0.38, r.top());
    back.lineTo(r.left() + r.width() * 0.48, r.top() + 4);
    back.lineTo(r.right(), r.top() + 4);
    back.lineTo(r.right(), r.bottom());
    back.closeSubpath();
    p.drawPath(back);
    // This brush, with the pen set at the top, serves the closed front; Polygon sets both itself
    // for the open one.
    p.setBrush(kFolder);
    if (open) {
        Polygon(p,
                {QPointF(r.left() + 4, r.top() + 10), QPointF(r.right() + 2, r.top() + 10),
                 QPointF(r.right() - 3, r.bottom()), QPointF(r.left(), r.bottom())},
                kFolder);
    } else {
        p.drawRect(QRectF(r.left(), r.top() + 8, r.width(), r.height() - 8));
    }
}

// The upper right corner is cut by 7 pixels, and the thinner line at the end draws the fold inside
// the cut. As that goes through Polyline, no brush is set on return.
void Page(QPainter& p, QRectF r) {
    QPainterPath page;
    page.moveTo(r.topLeft());
    page.lineTo(r.right() - 7, r.top());
    page.lineTo(r.right(), r.top() + 7);
    page.lineTo(r.bottomRight());
    page.lineTo(r.bottomLeft());
    page.closeSubpath();
    p.setPen(Stroke(kInk, 1.5));
    p.setBrush(kPaper);
    p.drawPath(page);
    Polyline(p,
             {QPointF(r.right() - 7, r.top()), QPointF(r.right() - 7, r.top() + 7),
              QPointF(r.right(), r.top() + 7)},
             Stroke(kInk, 1.2));
}

// A round arrow over the top, pointing left (undo) or right (redo).
void RoundArrow(QPainter& p, bool toRight) {
    // The shape is laid out once, as redo. The curve peaks at y = 12, not at the 8 of its control
    // points: (24 + 3*8 + 3*8 + 24) / 8.
    QPainterPath arc;
    arc.moveTo(8, 24);
    arc.cubicTo(4, 8, 28, 8, 24, 24);
    QTransform flip;
    if (!toRight) {
        // Mirrors about the middle of the 32-pixel image: x becomes 32 - x and y stays, so the
        // arrow's tip at (24, 29) moves to (8, 29). The default transform above is the identity
        // and leaves redo as laid out.
        flip = QTransform(-1, 0, 0, 1, 32, 0);
    }
    p.setPen(Stroke(kBlue, 3.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(flip.map(arc));
    // The points are mapped rather than the painter, whose own transform stays untouched. The head
    // comes after the arc to cover its round end.
    const QPolygonF head = flip.map(QPolygonF({QPointF(18, 21), QPointF(30, 20), QPointF(24, 29)}));
    p.setPen(Stroke(kBlue.darker(130), 1.5));
    p.setBrush(kBlue);
    p.drawPolygon(head);
}

// Two plug halves: joined (connect) or apart with a red slash (disconnect).
void Plug(QPainter& p, bool joined) {
    // The gap moves both halves away from the middle. At 0 they touch, covering 8 to 16 and 16 to
    // 24; at 5 they cover 3 to 11 and 21 to 29, and the cables shorten to match.
    const double gap = joined ? 0 : 5;
    p.setPen(Stroke(kInk, 3));
    p.drawLine(QPointF(2, 16), QPointF(9 - gap, 16));
    p.drawLine(QPointF(23 + gap, 16), QPointF(30, 16));
    p.setPen(Stroke(kInk.darker(120), 1.5));
    p.setBrush(joined ? kGreen : kGrey);
    p.drawRoundedRect(QRectF(8 - gap, 9, 8, 14), 2, 2);
    p.drawRoundedRect(QRectF(16 + gap, 9, 8, 14), 2, 2);
    p.setPen(Stroke(kInk, 2.5));
    // The prongs belong to the left half and move with it. They are drawn after both bodies, so
    // that in the joined plug they show on top of the right half, from 16 to 19.
    p.drawLine(QPointF(16 - gap, 12.5), QPointF(19 - gap, 12.5));
    p.drawLine(QPointF(16 - gap, 19.5), QPointF(19 - gap, 19.5));
    if (!joined) {
        p.setPen(Stroke(kRed, 3.5));
        p.drawLine(QPointF(10, 28), QPointF(22, 4));
    }
}

// A port of the input overview: a connector with the bar that joins it to
// its neighbours; the first port opens the row, the last closes it.
void Port(QPainter& p, bool joinLeft, bool joinRight) {
    // The bars run to the image's edges at mid height, so pictures placed edge to edge show one
    // unbroken line. The circles come afterwards and cover the inner ends of the bars.
    const QPointF centre(11, 11);
    p.setPen(Stroke(kInk, 3));
    if (joinLeft) {
        p.drawLine(QPointF(0, 11), centre);
    }
    if (joinRight) {
        p.drawLine(centre, QPointF(22, 11));
    }
    p.setPen(Stroke(kInk, 1.5));
    p.setBrush(QColor(190, 195, 205));
    p.drawEllipse(centre, 8, 8);
    p.setBrush(kInk);
    p.drawEllipse(centre, 3, 3);
    if (!joinLeft || !joinRight) {
        // The end of the row carries a mark on its open side.
        p.setPen(Stroke(kBlue, 3));
        // A port joined on its left is the last of the row, so its mark goes on the right. With a
        // pen of 3 the mark covers 19 to 22 or 0 to 3, flush with the edge.
        const double x = joinLeft ? 20.5 : 1.5;
        p.drawLine(QPointF(x, 4), QPointF(x, 18));
    }
}

// The name is the file's name within the output folder. The size is the side of the square canvas
// and also the range of coordinates the drawing works in: nothing is scaled, so another size would
// crop the drawing or leave it a margin.
struct Image {
    const char* name;
    int size;
    Draw draw;
};

// The list is built on the first call and kept until the program ends, so the reference stays
// valid. Names must be unique, since a later entry would overwrite the file of an earlier one.
const std::vector<Image>& Images() {
    static const std::vector<Image> images = {
        // Row states of the table's status cells.
        {"add.png", 32,
         [](QPainter& p) {
             Disc(p, {16, 16}, 13, kGreen);
             Plus(p, {16, 16}, 7.5, Stroke(Qt::white, 4));
         }},
        {"delete.png", 32,
         [](QPainter& p) {
             Cross(p, {16, 16}, 9.5, Stroke(kRed, 6));
         }},
        {"white.png", 32, [](QPainter& p) { p.fillRect(QRect(0, 0, 32, 32), Qt::white); }},
        {"clock.png", 32,
         [](QPainter& p) {
             p.setPen(Stroke(kInk, 2.5));
             p.setBrush(kPaper);
             p.drawEllipse(QPointF(16, 16), 13, 13);
             // Steps of 3 hours give the ticks at 12, 3, 6 and 9. The angle runs clockwise from
             // the top, hence sine for x and minus cosine for y: h = 3 is 90 degrees and draws
             // from (26, 16) to (28, 16).
             for (int h = 0; h < 12; h += 3) {
                 const double a = h * M_PI / 6;
                 p.drawLine(QPointF(16 + 10 * std::sin(a), 16 - 10 * std::cos(a)),
                            QPointF(16 + 12 * std::sin(a), 16 - 12 * std::cos(a)));
             }
             // Both hands are one line through the centre, so the pen's round join forms the hub.
             Polyline(p, {QPointF(16, 7), QPointF(16, 16), QPointF(22, 19)}, Stroke(kInk, 3));
         }},
        {"measure.png", 32,
         [](QPainter& p) {
             // A meter: a dial with a needle.
             QPainterPath dial;
             dial.moveTo(3, 24);
             // Qt counts angles counter-clockwise, so the sweep of -180 goes from the left over
             // the top to the right. The arc is the upper half of an ellipse centred on (16, 24),
             // and it starts at the point just moved to, so no extra line appears.
             dial.arcTo(QRectF(3, 5, 26, 38), 180, -180);
             dial.closeSubpath();
             p.setPen(Stroke(kInk, 2));
             p.setBrush(kPaper);
             p.drawPath(dial);
             p.setPen(Stroke(kGreen, 3));
             // drawArc takes sixteenths of a degree. The green arc runs from 150 to 100 degrees
             // and the red one below from 50 to 25, both about the dial's own centre.
             p.drawArc(QRectF(7, 9, 18, 30), 150 * 16, -50 * 16);
             p.setPen(Stroke(kRed, 3));
             p.drawArc(QRectF(7, 9, 18, 30), 50 * 16, -25 * 16);
             p.setPen(Stroke(kInk, 3));
             p.drawLine(QPointF(16, 24), QPointF(23, 10));
             p.setBrush(kInk);
             p.drawEllipse(QPointF(16, 24), 2.5, 2.5);
         }},
        {"logging.png", 32,
         [](QPainter& p) {
             // A log: a page of lines, being written.
             Page(p, QRectF(5, 3, 20, 26));
             p.setPen(Stroke(kBlue, 2.5));
             for (int y = 12; y <= 24; y += 4) {
                 // The last line, at y = 24, is cut short to leave room for the pencil's point.
                 p.drawLine(QPointF(9, y), QPointF(y == 24 ? 14 : 21, y));
             }
             // The pencil is a dark line with a thinner yellow one on top. The rest of the dark
             // line forms its outline, and as the yellow stops short of (18, 27), the dark end
             // there reads as the point.
             p.setPen(Stroke(kInk, 3.5));
             p.drawLine(QPointF(29, 12), QPointF(18, 27));
             p.setPen(Stroke(kYellow.darker(120), 2.5));
             p.drawLine(QPointF(28.3, 13), QPointF(19, 25.6));
         }},
        {"saving.png", 32,
         [](QPainter& p) {
             Floppy(p, QRectF(3, 3, 22, 22));
             // An arrow into the disk.
             p.setPen(Stroke(Qt::white, 6));
             // The arrow is drawn first in white at twice the width, then in green. This leaves a
             // white rim of 1.5 pixels that sets it off from the blue disk, whose right edge it
             // stands on.
             p.drawLine(QPointF(25, 14), QPointF(25, 27));
             Polyline(p, {QPointF(20, 22), QPointF(25, 28), QPointF(30, 22)}, Stroke(Qt::white, 6));
             p.setPen(Stroke(kGreen, 3));
             p.drawLine(QPointF(25, 14), QPointF(25, 27));
             Polyline(p, {QPointF(20, 22), QPointF(25, 28), QPointF(30, 22)}, Stroke(kGreen, 3));
         }},
        {"warning.png", 32,
         [](QPainter& p) {
             QPainterPath triangle;
             triangle.moveTo(16, 2.5);
             triangle.lineTo(30, 28.5);
             triangle.lineTo(2, 28.5);
             triangle.closeSubpath();
             p.setPen(Stroke(kYellow.darker(160), 2));
             p.setBrush(kYellow);
             p.drawPath(triangle);
             Exclamation(p, {16, 10}, 8, kInk);
         }},
        {"check.png", 32,
         [](QPainter& p) {
             Polyline(p, {QPointF(5, 17), QPointF(13, 25), QPointF(27, 7)}, Stroke(kGreen, 6));
         }},
        {"error.png", 32,
         [](QPainter& p) {
             // An octagon: a stop sign with an exclamation mark.
             QPolygonF octagon;
             for (int i = 0; i < 8; ++i) {
                 // The half step turns the octagon by 22.5 degrees, so that it has flat sides at
                 // the top and bottom instead of corners.
                 const double a = (i + 0.5) * M_PI / 4;
                 octagon << QPointF(16 + 14 * std::cos(a), 16 + 14 * std::sin(a));
             }
             p.setPen(Stroke(kRed.darker(150), 1.5));
             p.setBrush(kRed);
             p.drawPolygon(octagon);
             Exclamation(p, {16, 7}, 10, Qt::white);
         }},
        {"sleeping.png", 32,
         [](QPainter& p) {
             // A crescent moon and a "z".
             QPainterPath moon;
             moon.addEllipse(QPointF(13, 18), 11, 11);
             QPainterPath bite;
             bite.addEllipse(QPointF(19, 13), 9, 9);
             p.setPen(Stroke(kBlue.darker(150), 1.5));
             p.setBrush(QColor(90, 120, 200));
             // Subtracting the second circle leaves the cut transparent and lets the outline
             // follow both curves; covering it with a white circle would show on a coloured
             // background.
             p.drawPath(moon.subtracted(bite));
             Polyline(p, {QPointF(21, 4), QPointF(28, 4), QPointF(21, 12), QPointF(28, 12)},
                      Stroke(kInk, 2.5));
         }},
        {"configure.png", 32,
         [](QPainter& p) {
             Gear(p, {16, 16}, 14, kGrey);
         }},
        {"configure_green.png", 32,
         [](QPainter& p) {
             Gear(p, {16, 16}, 14, kGreen);
         }},
        {"configure_red.png", 32,
         [](QPainter& p) {
             Gear(p, {16, 16}, 14, kRed);
         }},
        // The run button's states.
        {"offline_set.png", 32,
         [](QPainter& p) {
             // A table to fill without an instrument: a grid and a pencil.
             Grid(p, QRectF(2, 4, 22, 22), kGrey);
             p.setPen(Stroke(kInk, 5));
             p.drawLine(QPointF(29, 9), QPointF(16, 27));
             p.setPen(Stroke(kYellow, 3));
             p.drawLine(QPointF(28.6, 9.6), QPointF(16.8, 25.8));
         }},
        {"offline_unset.png", 32,
         [](QPainter& p) {
             Grid(p, QRectF(2, 4, 22, 22), kGrey);
             // White lines of width 8 clear the table around the red cross of width 4, leaving a
             // rim of 2 pixels. They must come before the cross.
             p.setPen(Stroke(Qt::white, 8));
             p.drawLine(QPointF(18, 18), QPointF(29, 29));
             p.drawLine(QPointF(18, 29), QPointF(29, 18));
             Cross(p, {23.5, 23.5}, 5, Stroke(kRed, 4));
         }},
        {"table_error.png", 32,
         [](QPainter& p) {
             // The triangle of the run state in grey, so that the red cross stands out.
             Play(p, QRectF(5, 3, 20, 24), QColor(180, 184, 190));
             p.setPen(Stroke(Qt::white, 8));
             p.drawLine(QPointF(19, 19), QPointF(29, 29));
             p.drawLine(QPointF(19, 29), QPointF(29, 19));
             Cross(p, {24, 24}, 5, Stroke(kRed, 4));
         }},
        {"table_ok.png", 32, [](QPainter& p) { Play(p, QRectF(7, 4, 20, 24), kGreen); }},
        {"stop.png", 32,
         [](QPainter& p) {
             p.setPen(Stroke(kRed.darker(150), 1.5));
             p.setBrush(kRed);
             p.drawRoundedRect(QRectF(6, 6, 20, 20), 2.5, 2.5);
         }},
        {"pause.png", 32,
         [](QPainter& p) {
             p.setPen(Stroke(kBlue.darker(150), 1.5));
             p.setBrush(kBlue);
             p.drawRoundedRect(QRectF(7, 5, 7, 22), 1.5, 1.5);
             p.drawRoundedRect(QRectF(18, 5, 7, 22), 1.5, 1.5);
         }},
        {"continue.png", 32,
         [](QPainter& p) {
             p.setPen(Stroke(kBlue.darker(150), 1.5));
             p.setBrush(kBlue);
             p.drawRoundedRect(QRectF(5, 5, 6, 22), 1.5, 1.5);
             Play(p, QRectF(14, 5, 15, 22), kBlue);
         }},
        // The connect button's states.
        {"set_qvx.png", 32, [](QPainter& p) { Plug(p, true); }},
        {"unset_qvx.png", 32, [](QPainter& p) { Plug(p, false); }},
        // Other buttons.
        {"new.png", 32,
         [](QPainter& p) {
             Page(p, QRectF(5, 3, 20, 26));
             // Drawn after the page, whose lower right corner the disc covers.
             Disc(p, {23, 23}, 7, kGreen);
             Plus(p, {23, 23}, 3.5, Stroke(Qt::white, 2.5));
         }},
        {"undo.png", 32, [](QPainter& p) { RoundArrow(p, false); }},
        {"redo.png", 32, [](QPainter& p) { RoundArrow(p, true); }},
        {"load.png", 32,
         [](QPainter& p) {
             FolderShape(p, QRectF(2, 8, 26, 20), true);
             p.setPen(Stroke(kGreen, 3.5));
             p.drawLine(QPointF(20, 17), QPointF(20, 3));
             Polyline(p, {QPointF(15, 8), QPointF(20, 2.5), QPointF(25, 8)}, Stroke(kGreen, 3.5));
         }},
        {"save.png", 32, [](QPainter& p) { Floppy(p, QRectF(4, 4, 24, 24)); }},
        {"folder.png", 32, [](QPainter& p) { FolderShape(p, QRectF(3, 5, 26, 22), false); }},
        {"configuration.png", 32,
         [](QPainter& p) {
             // Back to the configuration table: a table and a small gear.
             Grid(p, QRectF(2, 3, 24, 22), kBlue);
             Gear(p, {23, 23}, 8, kGrey);
         }},
        {"back.png", 32,
         [](QPainter& p) {
             Grid(p, QRectF(9, 4, 21, 22), kBlue);
             // The white rim lies under the shaft, where the arrow crosses the table's left edge
             // at x = 9.
             p.setPen(Stroke(Qt::white, 8));
             p.drawLine(QPointF(4, 22), QPointF(17, 22));
             p.setPen(Stroke(kGreen, 4));
             p.drawLine(QPointF(4, 22), QPointF(17, 22));
             Polyline(p, {QPointF(9, 16), QPointF(3, 22), QPointF(9, 28)}, Stroke(kGreen, 4));
         }},
        {"close.png", 32,
         [](QPainter& p) {
             p.setPen(Stroke(kInk, 2));
             p.setBrush(kPaper);
             p.drawRoundedRect(QRectF(2, 2, 28, 28), 4, 4);
             Cross(p, {16, 16}, 7.5, Stroke(kRed, 4.5));
         }},
        // Ports of the input overview.
        {"port_first.png", 22, [](QPainter& p) { Port(p, false, true); }},
        {"port_middle.png", 22, [](QPainter& p) { Port(p, true, true); }},
        {"port_last.png", 22, [](QPainter& p) { Port(p, true, false); }},
    };
    return images;
}

}  // namespace

// Returns 0 when every image was written, 1 when at least one could not be, and 2 for a wrong
// number of arguments. No Qt application object is created: painting shapes into a QImage works
// without one, whereas drawing text would need it.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    // The folder must exist already, as saving an image does not create it.
    const QString folder = QString::fromLocal8Bit(argv[1]);
    int failed = 0;
    for (const Image& image : Images()) {
        QImage canvas(image.size, image.size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it must be cleared before shapes that leave part
        // of it uncovered are drawn.
        canvas.fill(Qt::transparent);
        {
            // The block ends the painter, and with it the painting, before the canvas is saved. A
            // new painter per image also keeps pens and brushes from carrying over to the next.
            QPainter painter(&canvas);
            painter.setRenderHint(QPainter::Antialiasing);
            image.draw(painter);
        }
        const QString path = folder + "/" + QString::fromLatin1(image.name);
        // An existing file is replaced. A failure is reported and counted, and the remaining
        // images are still written.
        if (!canvas.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", path.toLocal8Bit().constData());
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
