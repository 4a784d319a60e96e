// Draws the program's embedded pictures and writes them as PNG byte arrays into a C++ source file.
// Run by the build: RenderEmbeddedImages <output.cpp> [folder for the PNG files, to look at them]

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Path;

const Colour kText(0xFFD0D0D0);
const Colour kBlue(0xFF1887EF);
const Colour kPanel(0xFF393B3F);
const Colour kDark(0xFF25262A);
const Colour kButton(0xFF323438);

// JUCE measures arc angles in radians clockwise from twelve o'clock, so these are -135 and +135
// degrees, a sweep of 270 degrees.
constexpr float kStartAngle = -0.75f * juce::MathConstants<float>::pi;
constexpr float kEndAngle = 0.75f * juce::MathConstants<float>::pi;

// A knob seen from above: a track from seven to five o'clock, the value in blue, a pointer.
void DrawKnob(Graphics& g, juce::Rectangle<float> area, float value)
{
    const auto centre = area.getCentre();
    const float radius = area.getWidth() * 0.5f;
    // The stroke is 0.12 of the radius wide, so the track reaches from 0.80 to 0.92 of the radius
    // and stays inside the area. The radius comes from the width alone, so the area should be
    // square.
    const float trackRadius = radius * 0.86f;
    // Expects a value from 0 to 1. For example 0.5 gives 0, straight up, and 0.7 gives 54 degrees
    // to the right of it.
    const float angle = kStartAngle + value * (kEndAngle - kStartAngle);

    Path track;
    track.addCentredArc(centre.x, centre.y, trackRadius, trackRadius, 0.0f, kStartAngle, kEndAngle, true);
    const juce::PathStrokeType stroke(radius * 0.12f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour(Colour(0xFF4A4D53));
    g.strokePath(track, stroke);
    // At zero the arc has no length, so it is left out and the track stays wholly grey.
    if (value > 0.0f)
    {
        Path filled;
        filled.addCentredArc(centre.x, centre.y, trackRadius, trackRadius, 0.0f, kStartAngle, angle, true);
        g.setColour(kBlue);
        g.strokePath(filled, stroke);
    }

    // The body ends at 0.64 of the radius, which leaves a gap before the track's inner edge at
    // 0.80.
    const float bodyRadius = radius * 0.64f;
    g.setGradientFill(juce::ColourGradient(Colour(0xFF4C4F55), centre.x, centre.y - bodyRadius, Colour(0xFF26282C),
                                           centre.x, centre.y + bodyRadius, false));
    g.fillEllipse(centre.x - bodyRadius, centre.y - bodyRadius, bodyRadius * 2.0f, bodyRadius * 2.0f);
    g.setColour(Colour(0xFF1A1B1E));
    g.drawEllipse(centre.x - bodyRadius, centre.y - bodyRadius, bodyRadius * 2.0f, bodyRadius * 2.0f, 1.0f);

    // The pointer is built upright around the origin, reaching from 0.42 to 0.92 of the body
    // radius. It must be rotated before it is moved to the centre; the other way round it would
    // swing about the picture's corner.
    Path pointer;
    pointer.addRoundedRectangle(-radius * 0.045f, -bodyRadius * 0.92f, radius * 0.09f, bodyRadius * 0.5f,
                                radius * 0.045f);
    g.setColour(kText);
    g.fillPath(pointer, juce::AffineTransform::rotation(angle).translated(centre.x, centre.y));
}

// An arrow filling the area, pointing down or up.
void DrawArrow(Graphics& g, juce::Rectangle<float> area, bool down, Colour colour)
{
    // The shape is laid out pointing down, with the area's top left corner as origin. In a 10 by
    // 14 area the shaft is 3.6 wide, from x = 3.2 to 6.8, and the head takes the lower half from y
    // = 7.
    const float w = area.getWidth();
    const float h = area.getHeight();
    const float shaft = w * 0.36f;
    const float head = h * 0.5f;
    Path arrow;
    arrow.startNewSubPath((w - shaft) / 2.0f, 0.0f);
    arrow.lineTo((w + shaft) / 2.0f, 0.0f);
    arrow.lineTo((w + shaft) / 2.0f, h - head);
    arrow.lineTo(w, h - head);
    arrow.lineTo(w / 2.0f, h);
    arrow.lineTo(0.0f, h - head);
    arrow.lineTo((w - shaft) / 2.0f, h - head);
    arrow.closeSubPath();
    auto transform = juce::AffineTransform::translation(area.getX(), area.getY());
    // The flip maps y to h - y, so the arrow turns over within its own box and the translation can
    // stay the same.
    if (!down)
        transform = juce::AffineTransform::verticalFlip(h).translated(area.getX(), area.getY());
    g.setColour(colour);
    g.fillPath(arrow, transform);
}

// The recall and store pictures: an arrow and the bar it comes from or goes to.
void DrawTransfer(Graphics& g, int width, int height, bool down)
{
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float bar = 2.0f;
    g.setColour(kText);
    // At a height of 18 and pointing down, the bar covers y = 15.5 to 17.5 and the arrow 1 to 13.
    // Pointing up, the bar covers 0.5 to 2.5 and the arrow 4 to 16.
    g.fillRoundedRectangle(0.5f, down ? h - bar - 0.5f : 0.5f, w - 1.0f, bar, 1.0f);
    DrawArrow(g, {1.0f, down ? 1.0f : bar + 2.0f, w - 2.0f, h - bar - 4.0f}, down, kText);
}

// Two arcs, half a turn apart, chase each other clockwise. Each is 0.7 radians short of a half
// circle, and the gaps this leaves make room for the arrow heads.
void DrawSync(Graphics& g, float size)
{
    const float c = size / 2.0f;
    const float r = size * 0.34f;
    const juce::PathStrokeType stroke(size * 0.12f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
    g.setColour(juce::Colours::white);
    for (int half = 0; half < 2; ++half)
    {
        const float start = half * juce::MathConstants<float>::pi + 0.35f;
        const float end = start + juce::MathConstants<float>::pi - 0.7f;
        Path arc;
        arc.addCentredArc(c, c, r, r, 0.0f, start, end, true);
        g.strokePath(arc, stroke);

        // The head at the arc's end, pointing along the direction of travel.
        const auto tip = juce::Point<float>(c + r * std::sin(end), c - r * std::cos(end));
        // A point on the circle lies at (sin, -cos) of its angle from the centre, so its
        // derivative (cos, sin) points clockwise along the arc. Both vectors have length 1, so the
        // head's sizes below are in pixels.
        const juce::Point<float> along(std::cos(end), std::sin(end));
        const juce::Point<float> outward(std::sin(end), -std::cos(end));
        const float headLength = size * 0.2f;
        const float headWidth = size * 0.2f;
        Path head;
        // The base extends headWidth to each side of the stroke: at size 16 the head is 6.4 across
        // and 3.2 long, against a stroke of 1.92.
        head.addTriangle(tip + along * headLength, tip + outward * headWidth, tip - outward * headWidth);
        g.fillPath(head);
    }
}

void DrawIcon(Graphics& g, float size)
{
    // The margin of 2 leaves room for the outline, which is 2 wide and centred on this edge, so 1
    // pixel of it falls outside.
    const juce::Rectangle<float> area(2.0f, 2.0f, size - 4.0f, size - 4.0f);
    g.setGradientFill(juce::ColourGradient(Colour(0xFF43464B), 0.0f, 0.0f, kDark, 0.0f, size, false));
    g.fillRoundedRectangle(area, size * 0.18f);
    g.setColour(Colour(0xFF1A1B1E));
    g.drawRoundedRectangle(area, size * 0.18f, 2.0f);
    DrawKnob(g, area.reduced(size * 0.14f), 0.7f);
}

void DrawButtonPicture(Graphics& g, int width, int height)
{
    // The half-pixel inset puts the centre of the 1-pixel outline on pixel centres, so it fills
    // whole pixels instead of blurring over two.
    const juce::Rectangle<float> area(0.5f, 0.5f, static_cast<float>(width) - 1.0f, static_cast<float>(height) - 1.0f);
    g.setGradientFill(juce::ColourGradient(kButton.brighter(0.15f), 0.0f, 0.0f, kButton.darker(0.2f), 0.0f,
                                           static_cast<float>(height), false));
    g.fillRoundedRectangle(area, 6.0f);
    g.setColour(Colour(0xFF56585E));
    g.drawRoundedRectangle(area, 6.0f, 1.0f);
    g.setColour(kBlue);
    g.fillEllipse(8.0f, static_cast<float>(height) / 2.0f - 3.0f, 6.0f, 6.0f);
}

void DrawBackground(Graphics& g, int width, int height)
{
    g.setGradientFill(juce::ColourGradient(Colour(0xFF2D2F33), 0.0f, 0.0f, kDark, 0.0f, static_cast<float>(height),
                                           false));
    g.fillAll();
    g.setColour(kPanel);
    g.drawRect(0, 0, width, height);
}

// The image starts out transparent, so whatever draw leaves untouched stays see-through in the
// PNG. The software image type keeps the pixels in ordinary memory. draw is called before this
// returns, so a lambda may capture the caller's locals by reference.
juce::Image Render(int width, int height, const std::function<void(Graphics&)>& draw)
{
    juce::Image image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    Graphics g(image);
    draw(g);
    return image;
}

// The order is part of the result: a picture's position here becomes its number in the generated
// kImage names and its index in kImageData. Inserting or moving one renumbers those after it, and
// the number of pictures has to agree with kImageCount, which the generated file takes from its
// header.
std::vector<juce::Image> RenderAll()
{
    std::vector<juce::Image> images;
    images.push_back(Render(128, 128, [](Graphics& g) { DrawIcon(g, 128.0f); }));
    images.push_back(Render(62, 27, [](Graphics& g) { DrawButtonPicture(g, 62, 27); }));
    images.push_back(Render(640, 400, [](Graphics& g) { DrawBackground(g, 640, 400); }));
    images.push_back(Render(11, 18, [](Graphics& g) { DrawTransfer(g, 11, 18, true); }));   // recall
    images.push_back(Render(11, 18, [](Graphics& g) { DrawTransfer(g, 11, 18, false); }));  // store
    images.push_back(Render(16, 16, [](Graphics& g) { DrawSync(g, 16.0f); }));
    const juce::Rectangle<float> indicator(0.5f, 0.5f, 10.0f, 14.0f);
    // Four indicators follow: the down arrow in grey and then in colour, and the up arrow
    // likewise.
    images.push_back(Render(11, 15, [&](Graphics& g) { DrawArrow(g, indicator, true, Colour(0xFF4A4D53)); }));
    images.push_back(Render(11, 15, [&](Graphics& g) { DrawArrow(g, indicator, true, Colour(0xFFB4E61E)); }));
    images.push_back(Render(11, 15, [&](Graphics& g) { DrawArrow(g, indicator, false, Colour(0xFF4A4D53)); }));
    images.push_back(Render(11, 15, [&](Graphics& g) { DrawArrow(g, indicator, false, Colour(0xFFFF9A1E)); }));
    // A strip of 128 knob frames, each 64 by 64, stacked downwards. Dividing by 127 makes the
    // first frame exactly 0 and the last, at y = 8128, exactly 1. The 2-pixel margin keeps each
    // knob clear of its neighbours.
    images.push_back(Render(64, 64 * 128, [](Graphics& g) {
        for (int frame = 0; frame < 128; ++frame)
            DrawKnob(g, {2.0f, static_cast<float>(frame * 64) + 2.0f, 60.0f, 60.0f}, static_cast<float>(frame) / 127.0f);
    }));
    return images;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s output.cpp [png-folder]\n", argv[0]);
        return 2;
    }
    // getChildFile resolves a relative argument against the working directory and takes an
    // absolute one as it is.
    const juce::File output(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    const juce::File pngFolder = argc > 2 ? juce::File::getCurrentWorkingDirectory().getChildFile(argv[2]) : juce::File();

    // A stream grows by doubling; a String appended byte by byte is copied whole at every step.
    juce::MemoryOutputStream source;
    // The byte arrays go into an unnamed namespace, private to the generated file; only the two
    // tables written after the loop are in nrv::embedded itself.
    source << "// Written by RenderEmbeddedImages at build time.\n"
           << "#include \"app/shell/EmbeddedImageData.h\"\n\nnamespace nrv::embedded\n{\nnamespace\n{\n";
    juce::StringArray names;
    juce::StringArray sizes;
    const auto images = RenderAll();
    juce::PNGImageFormat png;
    for (size_t index = 0; index < images.size(); ++index)
    {
        juce::MemoryOutputStream bytes;
        // A failure here returns before the output file is touched, so an earlier one stays as it
        // was.
        if (!png.writeImageToStream(images[index], bytes))
        {
            std::fprintf(stderr, "could not encode image %d\n", static_cast<int>(index));
            return 1;
        }
        // A default File stands for no folder given.
        if (pngFolder != juce::File())
        {
            pngFolder.createDirectory();
            pngFolder.getChildFile("image" + juce::String(static_cast<int>(index)) + ".png")
                .replaceWithData(bytes.getData(), bytes.getDataSize());
        }
        const juce::String name = "kImage" + juce::String(static_cast<int>(index));
        source << "const unsigned char " << name << "[] = {";
        const auto* data = static_cast<const unsigned char*>(bytes.getData());
        // The cast makes the stream write each byte as a decimal number and not as a character. A
        // new line starts before bytes 0, 20, 40 and so on, and the comma after the last byte is
        // legal in an initialiser.
        for (size_t i = 0; i < bytes.getDataSize(); ++i)
            source << (i % 20 == 0 ? "\n    " : "") << static_cast<int>(data[i]) << ",";
        source << "\n};\n";
        names.add(name);
        // The size is written as a sizeof expression, so the compiler takes it from the array
        // itself.
        sizes.add("sizeof(" + name + ")");
    }
    // Both lists were filled in the same pass, so entry n of each table belongs to picture n.
    source << "} // namespace\n\nconst unsigned char* const kImageData[kImageCount] = {" << names.joinIntoString(", ")
           << "};\nconst std::size_t kImageSize[kImageCount] = {" << sizes.joinIntoString(", ")
           << "};\n} // namespace nrv::embedded\n";

    // Leave the file alone when nothing changed, so that nothing is rebuilt for nothing.
    const juce::String text = source.toString();
    // A file that doesn't exist reads as empty text, differs and is written. The explicit "\n"
    // keeps the line ends as they are in the text; with others the comparison would fail on every
    // run.
    if (output.loadFileAsString() != text && !output.replaceWithText(text, false, false, "\n"))
    {
        std::fprintf(stderr, "could not write %s\n", output.getFullPathName().toRawUTF8());
        return 1;
    }
    return 0;
}
