/*
 * Reads the parts that graphic elements share into the matching scene objects, each part from a
 * child of the element the reader stands on. Every reader selects its child by name and reads that
 * child's attributes into the object. It reads nested parts through the other readers, then climbs
 * back with Parent, so the reader ends where it started and several readers can run one after
 * another on the same owner. The axis readers leave that last climb to ReadAxisChildrenAndLeave.
 * Series and needles come from the element children of `data` and `index`, and each child's own
 * name becomes the binding of its entry.
 */
#include "graph/stylesheet/PartReaders.h"

#include <string>

#include "graph/stylesheet/AttributeReaders.h"
#include "graph/stylesheet/TexturePath.h"

namespace {

// Runs `visit` on each child node of the current element in document order,
// with the child current; `visit` returns false to stop. Ends back on the
// element.
template <class Visit>
void ForEachChild(CXmlReader& reader, Visit visit) {
    // Parent is called only after FirstChild has succeeded, because that is the only step that
    // moved the reader down a level.
    if (!reader.FirstChild())
        return;
    do {
        if (!visit())
            break;
    } while (reader.NextSibling());
    // Reached both when the siblings run out and when visit stops the walk early; either way the
    // reader is on a child, so one Parent returns it to the element.
    reader.Parent();
}

// Callers use this to skip children that are not elements: a child whose name is empty or starts
// with '#' takes no series or needle slot.
bool IsElementName(const std::string& name) {
    return !name.empty() && name[0] != '#';
}

// The split attribute value replaces the whole list; without the attribute the list keeps its
// earlier entries.
void ReadLabelList(CXmlReader& reader, const char* name, std::vector<std::string>& list) {
    if (reader.GetAttribute(name))
        list = SplitList(reader.Value());
}

}  // namespace

void ReadFont(CXmlReader& reader, CD3DGFont& font) {
    if (!reader.SelectChild("font"))
        return;
    if (reader.GetAttributes()) {
        ReadColour(reader, "color", font.m_color);
        ReadText(reader, "facename", font.m_faceName);
        ReadUnsigned(reader, "size", font.m_size);
        ReadUnsigned(reader, "weight", font.m_weight);
        ReadFlag(reader, "italic", font.m_italic);
    }
    // Climbing back from the font child lets the caller's next SelectChild look among the owner's
    // children again.
    reader.Parent();
}

void ReadTextElement(CXmlReader& reader, CD3DGText& text) {
    if (!reader.SelectChild(text.m_elementName.c_str()))
        return;
    // The text is emptied whenever the element is present, so a refresh whose element has neither
    // a text attribute nor line children ends with an empty text; an absent element keeps the old
    // text.
    text.m_text.clear();
    if (reader.GetAttributes()) {
        ReadText(reader, "text", text.m_text);
        ReadSideFlags(reader, "alignement", text.m_alignment);
        ReadNumber(reader, "angle", text.m_angle);
        ReadNumber(reader, "position-x", text.m_positionX);
        ReadNumber(reader, "position-y", text.m_positionY);
    }
    ReadFont(reader, text.m_font);
    // Each line child with a text attribute is appended on a new line: text "A" with lines "B" and
    // "C" gives "A\nB\nC", and when the text is empty the first line gets no leading newline.
    ForEachChild(reader, [&] {
        if (reader.NodeName() == "line" && reader.GetAttributes() && reader.GetAttribute("text")) {
            if (!text.m_text.empty())
                text.m_text += '\n';
            text.m_text += reader.Value();
        }
        return true;
    });
    // ReadFont and ForEachChild both end on this element, so this one Parent balances the
    // SelectChild above.
    reader.Parent();
}

void ReadBorder(CXmlReader& reader, CD3DGBorder& border) {
    if (!reader.SelectChild("border"))
        return;
    if (reader.GetAttributes()) {
        ReadUnsigned(reader, "cornerradius", border.m_cornerRadius);
        ReadColour(reader, "color", border.m_color);
        ReadNumber(reader, "thick", border.m_thickness);
    }
    reader.Parent();
}

void ReadBackground(CXmlReader& reader, CD3DGBackground& background) {
    if (!reader.SelectChild(background.m_elementName.c_str()))
        return;
    if (reader.GetAttributes()) {
        // color1 is read after color, so it wins when both are given.
        ReadColour(reader, "color", background.m_color1);
        ReadColour(reader, "color1", background.m_color1);
        ReadColour(reader, "color2", background.m_color2);
        ReadFlag(reader, "gradient", background.m_gradient);
        ReadNumber(reader, "gradient-direction", background.m_gradientDirection);
        ReadUnsigned(reader, "gradient-size", background.m_gradientSize);
        // The check runs whether or not gradient-size was given, so any size outside 16 to 1024,
        // new or kept from before, becomes 128: 8 and 2000 both give 128, while 16 and 1024 stay.
        if (background.m_gradientSize < 16 || background.m_gradientSize > 1024)
            background.m_gradientSize = 128;
        // The name is resolved against the folder the reader was given; ResolveBackgroundTexture
        // decides which names are joined to it and which are kept as written.
        if (reader.GetAttribute("texture"))
            background.m_texture = ResolveBackgroundTexture(reader.GetFolder(), reader.Value());
        ReadFlag(reader, "stretch", background.m_stretch);
        ReadInteger(reader, "reload-texture", background.m_reloadInterval);
    }
    reader.Parent();
}

void ReadTicks(CXmlReader& reader, CD3DGTicks& ticks) {
    if (!reader.SelectChild("ticks"))
        return;
    if (reader.GetAttributes()) {
        ReadFlag(reader, "autoticks", ticks.m_autoTicks);
        ReadUnsigned(reader, "majorticks", ticks.m_majorTicks);
        ReadUnsigned(reader, "minorticks", ticks.m_minorTicks);
        ReadUnsigned(reader, "majorticksize", ticks.m_majorSize);
        ReadUnsigned(reader, "minorticksize", ticks.m_minorSize);
        ReadSideFlags(reader, "side", ticks.m_side);
        ReadFlag(reader, "hidefirst", ticks.m_hideFirst);
        ReadFlag(reader, "hidelast", ticks.m_hideLast);
        ReadFlag(reader, "hideminorticks", ticks.m_hideMinor);
        ReadFlag(reader, "hide", ticks.m_hide);
    }
    reader.Parent();
}

// The children every kind of axis has, title, labels and ticks, then back
// to the axis's parent element.
template <typename Axis>
void ReadAxisChildrenAndLeave(CXmlReader& reader, Axis& axis) {
    ReadTextElement(reader, axis.m_title);
    ReadLabels(reader, axis.m_labels);
    ReadTicks(reader, axis.m_ticks);
    // This Parent balances the caller's SelectChild of the axis element, so an axis reader that
    // calls this must not climb again itself.
    reader.Parent();
}

void ReadLabels(CXmlReader& reader, CD3DGLabels& labels) {
    if (!reader.SelectChild("labels"))
        return;
    if (reader.GetAttributes()) {
        ReadUnsigned(reader, "labelinterval", labels.m_interval);
        ReadNumber(reader, "angle", labels.m_angle);
        if (reader.GetAttribute("format")) {
            labels.m_format = reader.Value();
            // Width and precision are derived again from each format that is given, which keeps
            // them in step with m_format.
            ParseNumberFormat(labels.m_format, labels.m_numberWidth, labels.m_numberPrecision);
        }
        ReadSideFlags(reader, "side", labels.m_side);
        ReadFlag(reader, "hide", labels.m_hide);
        ReadFlag(reader, "hidefirst", labels.m_hideFirst);
        ReadFlag(reader, "hidelast", labels.m_hideLast);
        ReadLabelList(reader, "labels", labels.m_fixedLabels);
    }
    // The labels object is passed as the font, so the font child of labels sets the labels' own
    // colour, face, size, weight and italic.
    ReadFont(reader, labels);
    reader.Parent();
}

bool ReadAxis(CXmlReader& reader, CD3DGAxis& axis) {
    if (!reader.SelectChild(axis.m_elementName.c_str()))
        return false;
    if (reader.GetAttributes()) {
        ReadSideFlags(reader, "side", axis.m_side);
        ReadColour(reader, "color", axis.m_color);
        ReadNumber(reader, "thick", axis.m_thickness);
        ReadFlag(reader, "grid", axis.m_grid);
        ReadColour(reader, "gridcolor", axis.m_gridColor);
        ReadFlag(reader, "autoscale", axis.m_autoscale);
        ReadNumber(reader, "scalerange", axis.m_scaleRange);
        ReadNumber(reader, "min", axis.m_manualMin);
        ReadNumber(reader, "max", axis.m_manualMax);
        ReadNumber(reader, "y-base", axis.m_baseValue);
        ReadNumber(reader, "ydelta", axis.m_yDelta);
        ReadNumber(reader, "titlemargin", axis.m_titleMargin);
        ReadSideFlags(reader, "titleside", axis.m_titleSide);
        if (reader.GetAttribute("scaletype"))
            axis.m_logarithmic = ParseLogarithmic(reader.Value()) ? 1 : 0;
    }
    ReadAxisChildrenAndLeave(reader, axis);
    // True tells the caller that the axis element existed and was read, with the reader back on
    // the owner.
    return true;
}

void ReadLegend(CXmlReader& reader, CD3DGLegend& legend) {
    if (!reader.SelectChild("legend"))
        return;
    if (reader.GetAttributes()) {
        ReadUnsigned(reader, "width", legend.m_width);
        ReadUnsigned(reader, "height", legend.m_height);
        ReadUnsigned(reader, "margin", legend.m_margin);
        ReadOrientationFlags(reader, "orientation", legend.m_orientation);
        ReadNumber(reader, "position-x", legend.m_positionX);
        ReadNumber(reader, "position-y", legend.m_positionY);
        ReadFlag(reader, "hide", legend.m_hide);
        ReadUnsigned(reader, "shadow", legend.m_shadow);
    }
    ReadFont(reader, legend.m_font);
    ReadBorder(reader, legend.m_border);
    ReadBackground(reader, legend.m_background);
    reader.Parent();
}

void ReadData(CXmlReader& reader, std::vector<D3DGSeries>& series, StylesheetReading reading) {
    if (!reader.SelectChild("data"))
        return;
    // Counts element children only, so that in a refresh the n-th element child updates the n-th
    // series built by the first reading.
    size_t position = 0;
    ForEachChild(reader, [&] {
        std::string name = reader.NodeName();
        if (!IsElementName(name))
            return true;
        // Example: a first reading of three children makes three series. A refresh with four
        // children updates those three and stops the walk at the fourth. A refresh with two
        // children leaves the third series as it was.
        if (reading == StylesheetReading::kFirst)
            series.emplace_back();
        else if (position >= series.size())
            return false;  // a refresh never adds series
        D3DGSeries& entry = series[position++];
        // Values come afresh from the value attributes and the data source.
        entry.x.clear();
        entry.y.clear();
        // The series is bound by the element's own name, not by an attribute.
        entry.binding = name;
        if (reader.GetAttributes()) {
            ReadText(reader, "axisbind", entry.axisBind);
            ReadText(reader, "legend", entry.legend);
            ReadColour(reader, "color1", entry.color1);
            ReadColour(reader, "color2", entry.color2);
            ReadColour(reader, "pattern", entry.pattern);
            ReadFlag(reader, "antialiasing", entry.antialiasing);
            ReadFlag(reader, "filled", entry.filled);
            ReadNumber(reader, "thick", entry.thickness);
            ReadFlag(reader, "hidelegend", entry.hideLegend);
            float value = 0;
            if (reader.GetAttribute("value") && ParseNumber(reader.Value(), value))
                entry.y.push_back(value);
            ReadOrientationFlags(reader, "gradient", entry.gradient);
        }
        return true;
    });
    reader.Parent();
}

void ReadIndex(CXmlReader& reader, std::vector<std::unique_ptr<CD3DGGaugeIndex>>& needles) {
    if (!reader.SelectChild("index"))
        return;
    // Needles are not matched by position: every reading discards the old ones and builds one per
    // element child, including a child with no attributes.
    needles.clear();
    ForEachChild(reader, [&] {
        std::string name = reader.NodeName();
        if (!IsElementName(name))
            return true;
        auto needle = std::make_unique<CD3DGGaugeIndex>();
        needle->m_binding = name;
        if (reader.GetAttributes()) {
            ReadColour(reader, "color1", needle->m_color1);
            ReadColour(reader, "color2", needle->m_color2);
            ReadUnsigned(reader, "filled", needle->m_filled);
            ReadFlag(reader, "reverse", needle->m_reverse);
            ReadSideFlags(reader, "side", needle->m_side);
            ReadUnsigned(reader, "thick", needle->m_thickness);
            ReadUnsigned(reader, "axisdelta", needle->m_axisDelta);
            if (reader.GetAttribute("texture"))
                needle->m_texture = ResolveNeedleTexture(reader.GetFolder(), reader.Value());
        }
        // The vector takes ownership of each needle through its unique_ptr.
        needles.push_back(std::move(needle));
        return true;
    });
    reader.Parent();
}

void ReadRadarAxis(CXmlReader& reader, CD3DGRadarAxis& axis) {
    if (!reader.SelectChild(axis.m_elementName.c_str()))
        return;
    if (reader.GetAttributes()) {
        ReadColour(reader, "color", axis.m_color);
        ReadNumber(reader, "thick", axis.m_thickness);
        ReadFlag(reader, "grid", axis.m_grid);
        ReadColour(reader, "gridcolor", axis.m_gridColor);
        ReadFlag(reader, "autoscale", axis.m_autoscale);
        ReadNumber(reader, "scalerange", axis.m_scaleRange);
        ReadNumber(reader, "min", axis.m_min);
        ReadNumber(reader, "max", axis.m_max);
    }
    // The titles child is optional and is left again at once, so the labels and ticks after it are
    // still looked up among the radar axis's children.
    if (reader.SelectChild("titles")) {
        if (reader.GetAttributes())
            ReadLabelList(reader, "text", axis.m_titles.m_titles);
        ReadFont(reader, axis.m_titles.m_font);
        reader.Parent();
    }
    ReadLabels(reader, axis.m_labels);
    ReadTicks(reader, axis.m_ticks);
    // A radar axis has no title text, so this reader climbs back itself instead of using
    // ReadAxisChildrenAndLeave.
    reader.Parent();
}

void ReadCircularGaugeAxis(CXmlReader& reader, CD3DGCircularGaugeAxis& axis) {
    if (!reader.SelectChild(axis.m_elementName.c_str()))
        return;
    if (reader.GetAttributes()) {
        ReadColour(reader, "color", axis.m_color);
        ReadNumber(reader, "thick", axis.m_thickness);
        ReadNumber(reader, "min", axis.m_min);
        ReadNumber(reader, "max", axis.m_max);
        ReadNumber(reader, "fromangle", axis.m_fromAngle);
        ReadNumber(reader, "toangle", axis.m_toAngle);
        ReadNumber(reader, "titlemargin", axis.m_titleMargin);
        ReadSideFlags(reader, "titleside", axis.m_titleSide);
    }
    ReadAxisChildrenAndLeave(reader, axis);
}

void ReadLinearGaugeAxis(CXmlReader& reader, CD3DGLinearGaugeAxis& axis) {
    // This axis is always selected by the fixed name axis, not by an element name stored on the
    // object.
    if (!reader.SelectChild("axis"))
        return;
    if (reader.GetAttributes()) {
        ReadSideFlags(reader, "side", axis.m_side);
        ReadColour(reader, "color", axis.m_color);
        ReadNumber(reader, "thick", axis.m_thickness);
        ReadNumber(reader, "min", axis.m_min);
        ReadNumber(reader, "max", axis.m_max);
        ReadNumber(reader, "titlemargin", axis.m_titleMargin);
        ReadSideFlags(reader, "titleside", axis.m_titleSide);
        ReadText(reader, "identifier", axis.m_identifier);
    }
    ReadAxisChildrenAndLeave(reader, axis);
}
