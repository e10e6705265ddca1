// Controls: values, attributes, focus, duplication; rings and list boxes;
// pictures.

#include <algorithm>
#include <cmath>

#include "Clock.h"
#include "UiModel.h"
#include "UserInterface.h"

using namespace uimodel;

namespace {

// Runs fn on the control under the lock. fn returns a status; a UI_OK from
// a mutating call marks the control changed.
template <class Fn>
int ChangeControl(int panel, int control, Fn&& fn) {
    // The change object comes before the lookups, so that finding the control, running fn and
    // stamping the result all fall within its scope. The early returns leave its changed flag
    // unset.
    Model& model = TheModel();
    ModelChange change(model);
    Panel* p = FindPanel(model, panel);
    if (p == nullptr) {
        return UI_ERR_PANEL;
    }
    Control* c = FindControl(model, panel, control);
    if (c == nullptr) {
        return UI_ERR_CONTROL;
    }
    // fn sets this when the event loop must look at its timers again, as after a new interval.
    // Most attributes leave it false.
    bool loop = false;
    const int status = fn(*c, loop);
    // A refused value or attribute stamps nothing, so a failed call does not mark the control as
    // changed. A successful call does, even when it stores the value that was already there.
    if (status == UI_OK) {
        TouchControl(model, *p, *c);
        change.changed = true;
        if (loop) {
            MarkLoopWake(model);
            change.loop = true;
        }
    }
    return status;
}

// Runs fn on the control under the model's lock without stamping any change. The mutex is not
// recursive, so fn must not call a function of this group that locks the model again. fn receives
// a non-const control, which InstallCtrlCallback relies on.
template <class Fn>
int ReadControl(int panel, int control, Fn&& fn) {
    Model& model = TheModel();
    std::lock_guard<std::mutex> guard(model.mutex);
    // The panel is looked up only to tell a wrong panel from a wrong control; fn needs just the
    // control.
    if (FindPanel(model, panel) == nullptr) {
        return UI_ERR_PANEL;
    }
    Control* c = FindControl(model, panel, control);
    if (c == nullptr) {
        return UI_ERR_CONTROL;
    }
    return fn(*c);
}

// A maxLength of 0 means no limit. The length counts the chars of the std::string: with a limit of
// 4, "abcdef" becomes "abcd".
std::string CutToLength(const Control& c, const std::string& value) {
    if (c.maxLength > 0 && value.size() > static_cast<std::size_t>(c.maxLength)) {
        return value.substr(0, static_cast<std::size_t>(c.maxLength));
    }
    return value;
}

// Selects the first item with this value, so later duplicates cannot be reached by value. A list
// of texts never matches, and without a match the old selection stays.
int SelectItemByInt(Control& c, int value) {
    for (std::size_t i = 0; i < c.items.size(); ++i) {
        if (!c.textItems && c.items[i].intValue == value) {
            c.index = static_cast<int>(i);
            return UI_OK;
        }
    }
    return UI_ERR_VALUE;
}

// The counterpart for text lists: the comparison is exact, including case, and a list of integers
// never matches.
int SelectItemByText(Control& c, const std::string& value) {
    for (std::size_t i = 0; i < c.items.size(); ++i) {
        if (c.textItems && c.items[i].textValue == value) {
            c.index = static_cast<int>(i);
            return UI_OK;
        }
    }
    return UI_ERR_VALUE;
}

// Also false for the -1 that stands for no selection, and for any index into an empty list.
bool ValidIndex(const Control& c, int index) {
    return index >= 0 && index < static_cast<int>(c.items.size());
}

void ApplyTimerEnabled(Control& c, bool enabled) {
    // Enabling a stopped timer starts its interval now; an enabled timer
    // keeps its rhythm.
    if (enabled && !c.enabled) {
        // With the clock at 100.0 s and an interval of 0.5 s the timer falls due at 100.5 s. This
        // must run before enabled is overwritten, since the old state decides whether the timer
        // was stopped.
        c.due = ClockSeconds() + c.interval;
    }
    c.enabled = enabled;
}

// Applies one integer attribute and returns UI_OK only when it was stored. Negative sizes are
// raised to a lower bound rather than refused, while a wrong kind of control or an unknown mode is
// an error that leaves the control as it was.
int SetIntAttribute(Control& c, CtrlAttr attribute, int value, bool& loop) {
    switch (attribute) {
        case CtrlAttr::Visible:
            // A timer stays invisible whatever is asked, yet the call still succeeds.
            c.visible = value != 0 && c.kind != CtrlKind::Timer;
            return UI_OK;
        case CtrlAttr::Dimmed:
            c.dimmed = value != 0;
            return UI_OK;
        case CtrlAttr::LabelVisible:
            c.labelVisible = value != 0;
            return UI_OK;
        case CtrlAttr::TextBgColor:
            c.textBgColor = value;
            return UI_OK;
        case CtrlAttr::TextColor:
            c.textColor = value;
            return UI_OK;
        case CtrlAttr::FrameVisible:
            c.frameVisible = value != 0;
            return UI_OK;
        case CtrlAttr::FrameColor:
            c.frameColor = value;
            return UI_OK;
        case CtrlAttr::Top:
            c.geometry.top = value;
            return UI_OK;
        case CtrlAttr::Left:
            c.geometry.left = value;
            return UI_OK;
        case CtrlAttr::Width:
            c.geometry.width = std::max(0, value);
            return UI_OK;
        case CtrlAttr::Height:
            c.geometry.height = std::max(0, value);
            return UI_OK;
        case CtrlAttr::Precision:
            c.precision = std::max(0, value);
            return UI_OK;
        case CtrlAttr::Padding:
            c.padding = std::max(0, value);
            return UI_OK;
        case CtrlAttr::DataType:
            // Only controls with a number value have a data type, and only the int and double
            // types are accepted; any other number would make the cast below produce an unlisted
            // type.
            if (!HasNumberValue(c.kind) || (value != DATA_INT && value != DATA_DOUBLE)) {
                return UI_ERR_ATTRIBUTE;
            }
            // The type is stored before CoerceNumber is called, because that function is handed
            // the control and should see its new type when it converts the present number.
            c.dataType = static_cast<DataType>(value);
            c.number = CoerceNumber(c, c.number);
            return UI_OK;
        case CtrlAttr::CtrlMode:
            if (value != MODE_HOT && value != MODE_INDICATOR) {
                return UI_ERR_VALUE;
            }
            c.mode = static_cast<CtrlMode>(value);
            return UI_OK;
        case CtrlAttr::MaxEntryLength:
            if (c.kind != CtrlKind::String) {
                return UI_ERR_ATTRIBUTE;
            }
            // A negative limit becomes 0, which lifts the limit. The text already present is cut
            // at once, so it never exceeds a newly set limit: ten characters under a limit of 4
            // keep the first four.
            c.maxLength = std::max(0, value);
            c.text = CutToLength(c, c.text);
            return UI_OK;
        case CtrlAttr::CmdButtonColor:
            c.cmdButtonColor = value;
            return UI_OK;
        case CtrlAttr::Enabled:
            if (c.kind != CtrlKind::Timer) {
                return UI_ERR_ATTRIBUTE;
            }
            ApplyTimerEnabled(c, value != 0);
            // Set for switching off as well as on, and even when the state does not change.
            loop = true;
            return UI_OK;
        case CtrlAttr::ColumnLabelsHeight:
        case CtrlAttr::RowLabelsVisible:
        case CtrlAttr::RowLabelsWidth:
        case CtrlAttr::RowHeight: {
            // These four attributes live in the table, so a control without one refuses them.
            if (!c.table) {
                return UI_ERR_ATTRIBUTE;
            }
            Table& t = *c.table;
            if (attribute == CtrlAttr::ColumnLabelsHeight) {
                t.columnLabelsHeight = std::max(0, value);
            } else if (attribute == CtrlAttr::RowLabelsVisible) {
                t.rowLabelsVisible = value != 0;
            } else if (attribute == CtrlAttr::RowLabelsWidth) {
                t.rowLabelsWidth = std::max(0, value);
            } else {
                // A row is at least 1 high, while the label height and width above may shrink to
                // 0.
                t.rowHeight = std::max(1, value);
            }
            return UI_OK;
        }
        case CtrlAttr::NumCursors: {
            if (!c.graph || value < 0) {
                return UI_ERR_ATTRIBUTE;
            }
            Graph& g = *c.graph;
            // Growing keeps the existing cursors and fills the new places with copies of this one.
            // Going from 3 to 5 adds two cursors in the default colour; going from 3 to 1 drops
            // the last two.
            Cursor fresh;
            fresh.color = g.defaultCursorColor;
            g.cursors.resize(static_cast<std::size_t>(value), fresh);
            return UI_OK;
        }
        // The plot area attributes end here as well: GetIntAttribute can read them, but they
        // cannot be set.
        default:
            // The double-typed attributes take an int as well.
            return UI_ERR_ATTRIBUTE;
    }
}

// Handles the attributes stored as double and passes all others on to SetIntAttribute, so a caller
// may give any numeric attribute as a double.
int SetDoubleAttribute(Control& c, CtrlAttr attribute, double value, bool& loop) {
    switch (attribute) {
        case CtrlAttr::MinValue:
        case CtrlAttr::MaxValue:
        case CtrlAttr::IncrValue:
            // A checkbox has no adjustable range or step, and infinities and NaN are refused
            // before they can reach the limits.
            if (!HasNumberValue(c.kind) || c.kind == CtrlKind::Checkbox || !std::isfinite(value)) {
                return UI_ERR_ATTRIBUTE;
            }
            if (attribute == CtrlAttr::MinValue) {
                c.minimum = value;
            } else if (attribute == CtrlAttr::MaxValue) {
                c.maximum = value;
            } else {
                c.step = value;
            }
            // The present number goes through CoerceNumber again, since it was accepted under the
            // former limits or step.
            c.number = CoerceNumber(c, c.number);
            return UI_OK;
        case CtrlAttr::Interval:
            // Written as a negated comparison so that NaN is refused together with zero and
            // negative intervals.
            if (c.kind != CtrlKind::Timer || !(value > 0.0)) {
                return UI_ERR_ATTRIBUTE;
            }
            c.interval = value;
            // A new interval counts from now, not from the last tick: set to 2.0 at 100.0 s, the
            // timer is next due at 102.0 s. For a stopped timer ApplyTimerEnabled sets the due
            // time again when it is enabled.
            c.due = ClockSeconds() + value;
            loop = true;
            return UI_OK;
        default:
            // Rounds to the nearest integer with halves away from zero, so 2.5 becomes 3 and -2.5
            // becomes -3.
            return SetIntAttribute(c, attribute, static_cast<int>(std::lround(value)), loop);
    }
}

// Reads one integer attribute, with flags reported as 1 or 0. value is written only when the
// result is UI_OK, so the caller's variable survives an error.
int GetIntAttribute(const Control& c, CtrlAttr attribute, int& value) {
    switch (attribute) {
        case CtrlAttr::Visible:
            value = c.visible ? 1 : 0;
            return UI_OK;
        case CtrlAttr::Dimmed:
            value = c.dimmed ? 1 : 0;
            return UI_OK;
        case CtrlAttr::LabelVisible:
            value = c.labelVisible ? 1 : 0;
            return UI_OK;
        case CtrlAttr::TextBgColor:
            value = c.textBgColor;
            return UI_OK;
        case CtrlAttr::TextColor:
            value = c.textColor;
            return UI_OK;
        case CtrlAttr::FrameVisible:
            value = c.frameVisible ? 1 : 0;
            return UI_OK;
        case CtrlAttr::FrameColor:
            value = c.frameColor;
            return UI_OK;
        case CtrlAttr::Top:
            value = c.geometry.top;
            return UI_OK;
        case CtrlAttr::Left:
            value = c.geometry.left;
            return UI_OK;
        case CtrlAttr::Width:
            value = c.geometry.width;
            return UI_OK;
        case CtrlAttr::Height:
            value = c.geometry.height;
            return UI_OK;
        case CtrlAttr::Precision:
            value = c.precision;
            return UI_OK;
        case CtrlAttr::Padding:
            value = c.padding;
            return UI_OK;
        case CtrlAttr::DataType:
            value = c.dataType;
            return UI_OK;
        case CtrlAttr::CtrlMode:
            value = c.mode;
            return UI_OK;
        case CtrlAttr::MaxEntryLength:
            value = c.maxLength;
            return UI_OK;
        case CtrlAttr::CmdButtonColor:
            value = c.cmdButtonColor;
            return UI_OK;
        case CtrlAttr::Enabled:
            // Only a timer reports this flag, matching the rule for setting it.
            if (c.kind != CtrlKind::Timer) {
                return UI_ERR_ATTRIBUTE;
            }
            value = c.enabled ? 1 : 0;
            return UI_OK;
        case CtrlAttr::ColumnLabelsHeight:
        case CtrlAttr::RowLabelsVisible:
        case CtrlAttr::RowLabelsWidth:
        case CtrlAttr::RowHeight: {
            if (!c.table) {
                return UI_ERR_ATTRIBUTE;
            }
            const Table& t = *c.table;
            // The last branch stands for RowHeight, the only label left of the four; another label
            // added to this group needs a branch of its own.
            value = attribute == CtrlAttr::ColumnLabelsHeight ? t.columnLabelsHeight
                    : attribute == CtrlAttr::RowLabelsVisible ? (t.rowLabelsVisible ? 1 : 0)
                    : attribute == CtrlAttr::RowLabelsWidth   ? t.rowLabelsWidth
                                                              : t.rowHeight;
            return UI_OK;
        }
        case CtrlAttr::NumCursors:
            if (!c.graph) {
                return UI_ERR_ATTRIBUTE;
            }
            // The count comes from the cursor list itself, the same list that setting NumCursors
            // resizes.
            value = static_cast<int>(c.graph->cursors.size());
            return UI_OK;
        case CtrlAttr::PlotAreaTop:
        case CtrlAttr::PlotAreaLeft:
        case CtrlAttr::PlotAreaHeight:
        case CtrlAttr::PlotAreaWidth: {
            if (!c.graph) {
                return UI_ERR_ATTRIBUTE;
            }
            const Rect& area = c.graph->plotArea;
            // The last branch stands for the width, the remaining one of the four labels.
            value = attribute == CtrlAttr::PlotAreaTop      ? area.top
                    : attribute == CtrlAttr::PlotAreaLeft   ? area.left
                    : attribute == CtrlAttr::PlotAreaHeight ? area.height
                                                            : area.width;
            return UI_OK;
        }
        default:
            return UI_ERR_ATTRIBUTE;
    }
}

int GetDoubleAttribute(const Control& c, CtrlAttr attribute, double& value) {
    switch (attribute) {
        case CtrlAttr::MinValue:
            value = c.minimum;
            // The status depends on the kind of control alone. Reading has no checkbox exclusion,
            // unlike setting in SetDoubleAttribute.
            return HasNumberValue(c.kind) ? UI_OK : UI_ERR_ATTRIBUTE;
        case CtrlAttr::MaxValue:
            value = c.maximum;
            return HasNumberValue(c.kind) ? UI_OK : UI_ERR_ATTRIBUTE;
        case CtrlAttr::IncrValue:
            value = c.step;
            return HasNumberValue(c.kind) ? UI_OK : UI_ERR_ATTRIBUTE;
        case CtrlAttr::Interval:
            if (c.kind != CtrlKind::Timer) {
                return UI_ERR_ATTRIBUTE;
            }
            value = c.interval;
            return UI_OK;
        default: {
            // An integer attribute is read into a local first, so value changes only if the read
            // succeeds.
            int number = 0;
            const int status = GetIntAttribute(c, attribute, number);
            if (status == UI_OK) {
                value = number;
            }
            return status;
        }
    }
}

}  // namespace

// Values ---------------------------------------------------------------------

int SetCtrlVal(int panel, int control, int value) {
    // A number control takes the value through CoerceNumber, and a list selects the item that
    // holds it. The two errors differ: UI_ERR_VALUE means the control holds values this call
    // cannot supply, UI_ERR_KIND that it has no value of the sorts tested here.
    return ChangeControl(panel, control, [value](Control& c, bool&) {
        if (HasNumberValue(c.kind)) {
            c.number = CoerceNumber(c, value);
            return static_cast<int>(UI_OK);
        }
        if (HasItems(c.kind)) {
            return SelectItemByInt(c, value);
        }
        return static_cast<int>(HasTextValue(c.kind) ? UI_ERR_VALUE : UI_ERR_KIND);
    });
}

int SetCtrlVal(int panel, int control, double value) {
    return ChangeControl(panel, control, [value](Control& c, bool&) {
        if (HasNumberValue(c.kind)) {
            c.number = CoerceNumber(c, value);
            return static_cast<int>(UI_OK);
        }
        // A list has integer or text values but no doubles, so it is refused here even where an
        // integer of the same size would match.
        return static_cast<int>(HasTextValue(c.kind) || HasItems(c.kind) ? UI_ERR_VALUE
                                                                         : UI_ERR_KIND);
    });
}

int SetCtrlVal(int panel, int control, const std::string& value) {
    return ChangeControl(panel, control, [&value](Control& c, bool&) {
        if (HasTextValue(c.kind)) {
            // The entry limit also binds text set by the program: it is cut silently and the call
            // succeeds.
            c.text = CutToLength(c, value);
            return static_cast<int>(UI_OK);
        }
        if (HasItems(c.kind)) {
            // Setting a text on a list never adds an item; it only selects an existing one with
            // that value.
            return SelectItemByText(c, value);
        }
        return static_cast<int>(HasNumberValue(c.kind) ? UI_ERR_VALUE : UI_ERR_KIND);
    });
}

int GetCtrlVal(int panel, int control, int& value) {
    return ReadControl(panel, control, [&value](const Control& c) {
        if (HasNumberValue(c.kind)) {
            // A fractional number is rounded, not truncated: 2.7 is read as 3. The double overload
            // returns it unrounded.
            value = static_cast<int>(std::lround(c.number));
            return static_cast<int>(UI_OK);
        }
        if (HasItems(c.kind)) {
            // The value type is checked before the selection, so a text list yields UI_ERR_VALUE
            // even when nothing is selected.
            if (c.textItems) {
                return static_cast<int>(UI_ERR_VALUE);
            }
            // An index of -1, as in an emptied list, ends here instead of reaching the element
            // access.
            if (!ValidIndex(c, c.index)) {
                return static_cast<int>(UI_ERR_INDEX);
            }
            value = c.items[static_cast<std::size_t>(c.index)].intValue;
            return static_cast<int>(UI_OK);
        }
        return static_cast<int>(HasTextValue(c.kind) ? UI_ERR_VALUE : UI_ERR_KIND);
    });
}

int GetCtrlVal(int panel, int control, double& value) {
    return ReadControl(panel, control, [&value](const Control& c) {
        if (HasNumberValue(c.kind)) {
            value = c.number;
            return static_cast<int>(UI_OK);
        }
        return static_cast<int>(HasTextValue(c.kind) || HasItems(c.kind) ? UI_ERR_VALUE
                                                                         : UI_ERR_KIND);
    });
}

int GetCtrlVal(int panel, int control, std::string& value) {
    return ReadControl(panel, control, [&value](const Control& c) {
        if (HasTextValue(c.kind)) {
            value = c.text;
            return static_cast<int>(UI_OK);
        }
        if (HasItems(c.kind)) {
            // The mirror of the integer overload: a list of integers is not converted to text.
            if (!c.textItems) {
                return static_cast<int>(UI_ERR_VALUE);
            }
            if (!ValidIndex(c, c.index)) {
                return static_cast<int>(UI_ERR_INDEX);
            }
            value = c.items[static_cast<std::size_t>(c.index)].textValue;
            return static_cast<int>(UI_OK);
        }
        return static_cast<int>(HasNumberValue(c.kind) ? UI_ERR_VALUE : UI_ERR_KIND);
    });
}

// Attributes -----------------------------------------------------------------

int SetCtrlAttribute(int panel, int control, CtrlAttr attribute, int value) {
    // An integer given for one of the double attributes is widened, so 5 sets a maximum of 5.0. It
    // needs this detour because SetIntAttribute rejects those four.
    return ChangeControl(panel, control, [attribute, value](Control& c, bool& loop) {
        switch (attribute) {
            case CtrlAttr::MinValue:
            case CtrlAttr::MaxValue:
            case CtrlAttr::IncrValue:
            case CtrlAttr::Interval:
                return SetDoubleAttribute(c, attribute, value, loop);
            default:
                return SetIntAttribute(c, attribute, value, loop);
        }
    });
}

int SetCtrlAttribute(int panel, int control, CtrlAttr attribute, double value) {
    return ChangeControl(panel, control, [attribute, value](Control& c, bool& loop) {
        return SetDoubleAttribute(c, attribute, value, loop);
    });
}

int SetCtrlAttribute(int panel, int control, CtrlAttr attribute, const std::string& value) {
    return ChangeControl(panel, control, [attribute, &value](Control& c, bool&) {
        // Only the label and the tool tip are texts; a numeric attribute given as a string is
        // refused rather than parsed.
        switch (attribute) {
            case CtrlAttr::LabelText:
                c.label = value;
                return static_cast<int>(UI_OK);
            case CtrlAttr::ToolTipText:
                c.toolTip = value;
                return static_cast<int>(UI_OK);
            default:
                return static_cast<int>(UI_ERR_ATTRIBUTE);
        }
    });
}

int GetCtrlAttribute(int panel, int control, CtrlAttr attribute, int& value) {
    return ReadControl(panel, control, [attribute, &value](const Control& c) {
        double number = 0.0;
        // The same four attributes as in the integer setter are read as doubles and rounded, so an
        // interval of 0.25 is reported as 0. Use the double overload where the fraction matters.
        switch (attribute) {
            case CtrlAttr::MinValue:
            case CtrlAttr::MaxValue:
            case CtrlAttr::IncrValue:
            case CtrlAttr::Interval: {
                const int status = GetDoubleAttribute(c, attribute, number);
                if (status == UI_OK) {
                    value = static_cast<int>(std::lround(number));
                }
                return status;
            }
            default:
                return GetIntAttribute(c, attribute, value);
        }
    });
}

int GetCtrlAttribute(int panel, int control, CtrlAttr attribute, double& value) {
    return ReadControl(panel, control, [attribute, &value](const Control& c) {
        return GetDoubleAttribute(c, attribute, value);
    });
}

int GetCtrlAttribute(int panel, int control, CtrlAttr attribute, std::string& value) {
    return ReadControl(panel, control, [attribute, &value](const Control& c) {
        switch (attribute) {
            case CtrlAttr::LabelText:
                value = c.label;
                return static_cast<int>(UI_OK);
            case CtrlAttr::ToolTipText:
                value = c.toolTip;
                return static_cast<int>(UI_OK);
            default:
                return static_cast<int>(UI_ERR_ATTRIBUTE);
        }
    });
}

int GetCtrlBoundingRect(int panel, int control, Rect& rect) {
    return ReadControl(panel, control, [&rect](const Control& c) {
        rect = c.geometry;
        return static_cast<int>(UI_OK);
    });
}

int SetActiveCtrl(int panel, int control) {
    Model& model = TheModel();
    ModelChange change(model);
    Panel* p = FindPanel(model, panel);
    if (p == nullptr) {
        return UI_ERR_PANEL;
    }
    if (FindControl(model, panel, control) == nullptr) {
        return UI_ERR_CONTROL;
    }
    // Focus is state of the panel, so the panel is stamped and not the control. Only the existence
    // of the control is tested, not whether it is visible or dimmed.
    p->activeControl = control;
    TouchPanel(model, *p);
    change.changed = true;
    return UI_OK;
}

int GetActiveCtrl(int panel, int& control) {
    Model& model = TheModel();
    std::lock_guard<std::mutex> guard(model.mutex);
    Panel* p = FindPanel(model, panel);
    if (p == nullptr) {
        return UI_ERR_PANEL;
    }
    // This is 0 after the active control has been discarded, see DiscardCtrl.
    control = p->activeControl;
    return UI_OK;
}

// Copies a control onto the same or another panel at a new position and returns the constant of
// the copy. The caller must keep that constant, because the copy's name is cleared.
int DuplicateCtrl(int sourcePanel, int control, int destPanel, int top, int left) {
    Model& model = TheModel();
    ModelChange change(model);
    Control* source = FindControl(model, sourcePanel, control);
    Panel* dest = FindPanel(model, destPanel);
    // Panel errors are reported ahead of a missing control, though both lookups have already been
    // done; source is not used until it has been tested.
    if (FindPanel(model, sourcePanel) == nullptr || dest == nullptr) {
        return UI_ERR_PANEL;
    }
    if (source == nullptr) {
        return UI_ERR_CONTROL;
    }
    auto copy = std::make_unique<Control>(*source);
    // New constants are never reused on a panel, so a stale constant of a
    // discarded copy cannot reach a later one.
    const int constant = dest->nextConstant++;
    copy->constant = constant;
    // The copy gives up what identifies the source and takes over no tick still waiting there.
    copy->name.clear();
    copy->geometry.top = top;
    copy->geometry.left = left;
    copy->tickPending = false;
    // The constant doubles as the index into controls, so the list must reach it. With 5 slots and
    // constant 7 it grows to 8, and slots 5 and 6 stay empty.
    if (dest->controls.size() <= static_cast<std::size_t>(constant)) {
        dest->controls.resize(static_cast<std::size_t>(constant) + 1);
    }
    dest->controls[static_cast<std::size_t>(constant)] = std::move(copy);
    // The unique_ptr has been moved from, so the control is reached through its slot from here on.
    Control& added = *dest->controls[static_cast<std::size_t>(constant)];
    TouchControl(model, *dest, added);
    // A table and a graph have touch functions of their own, so stamping the control alone would
    // not cover their contents.
    if (added.table) {
        TouchTableStructure(model, *dest, *added.table);
    }
    if (added.graph) {
        TouchGraph(model, *dest, *added.graph);
    }
    // Read after the touches above, so the changed set of controls carries the serial they left
    // behind.
    dest->controlSetChanged = model.serial;
    // The loop is woken whatever the kind of control, since the copy may be a timer that it does
    // not yet know.
    MarkLoopWake(model);
    change.changed = true;
    change.loop = true;
    return constant;
}

int DiscardCtrl(int panel, int control) {
    Model& model = TheModel();
    ModelChange change(model);
    Panel* p = FindPanel(model, panel);
    if (p == nullptr) {
        return UI_ERR_PANEL;
    }
    if (FindControl(model, panel, control) == nullptr) {
        return UI_ERR_CONTROL;
    }
    // The slot is emptied and not erased: erasing would shift the controls behind it, and their
    // constants would then name their neighbours.
    p->controls[static_cast<std::size_t>(control)].reset();
    // The panel must not keep the constant of a control that is gone as its focus.
    if (p->activeControl == control) {
        p->activeControl = 0;
    }
    // The control is gone and cannot be touched, so the serial is advanced here by hand. Both
    // stamps get the same value, marking the set of controls and the panel content as changed
    // together.
    p->controlSetChanged = ++model.serial;
    p->contentChanged = p->controlSetChanged;
    change.changed = true;
    return UI_OK;
}

// Uses the read path although it writes: a callback is stored under the lock but leaves no change
// mark. The callback and its data are replaced together, so no reader holding the lock sees a
// mixed pair.
int InstallCtrlCallback(int panel, int control, CtrlCallback callback, void* callbackData) {
    return ReadControl(panel, control, [callback, callbackData](Control& c) {
        c.callback = callback;
        c.callbackData = callbackData;
        // The stored name belonged to the former callback, so GetCtrlCallbackName returns an empty
        // text afterwards.
        c.callbackName.clear();
        return static_cast<int>(UI_OK);
    });
}

int GetCtrlCallbackName(int panel, int control, std::string& name) {
    return ReadControl(panel, control, [&name](const Control& c) {
        name = c.callbackName;
        return static_cast<int>(UI_OK);
    });
}

// Rings and list boxes -------------------------------------------------------

namespace {

// Adds the test for a list kind to ReadControl, so the callers' lambdas may use items and index
// without checking again.
template <class Fn>
int ReadList(int panel, int control, Fn&& fn) {
    return ReadControl(panel, control, [&fn](const Control& c) {
        return HasItems(c.kind) ? fn(c) : static_cast<int>(UI_ERR_KIND);
    });
}

// The same test for changes. UI_ERR_KIND is not UI_OK, so ChangeControl leaves a control of
// another kind unmarked.
template <class Fn>
int ChangeList(int panel, int control, Fn&& fn) {
    return ChangeControl(panel, control, [&fn](Control& c, bool&) {
        return HasItems(c.kind) ? fn(c) : static_cast<int>(UI_ERR_KIND);
    });
}

// fn(item) on item `index` of a list of int (wantText false) or text values.
template <class Fn>
int ReadItem(int panel, int control, int index, bool wantText, Fn&& fn) {
    // The index is tested before the value type, so a bad index on a list of the other type gives
    // UI_ERR_INDEX. fn runs only when both fit.
    return ReadList(panel, control, [&](const Control& c) {
        if (!ValidIndex(c, index)) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        if (c.textItems != wantText) {
            return static_cast<int>(UI_ERR_VALUE);
        }
        fn(c.items[static_cast<std::size_t>(index)]);
        return static_cast<int>(UI_OK);
    });
}

// The index of the first item for which `matches` holds, -1 when none does.
template <class Match>
int FindItem(int panel, int control, int& index, Match&& matches) {
    // Finding nothing is still UI_OK, so callers must test index for -1. If the panel, the control
    // or its kind is wrong, index is not written at all.
    return ReadList(panel, control, [&](const Control& c) {
        index = -1;
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            if (matches(c, c.items[i])) {
                index = static_cast<int>(i);
                break;
            }
        }
        return static_cast<int>(UI_OK);
    });
}

int InsertItem(int panel, int control, int index, Item item, bool textValue) {
    // The item is captured by reference and moved into the list; this works because ChangeControl
    // runs the lambda before InsertItem returns.
    return ChangeList(panel, control, [index, &item, textValue](Control& c) {
        if (c.textItems != textValue) {
            // A list holds one kind of value; an empty one takes the kind of
            // its first item.
            if (!c.items.empty()) {
                return static_cast<int>(UI_ERR_VALUE);
            }
            c.textItems = textValue;
        }
        const int count = static_cast<int>(c.items.size());
        // An index equal to the count is allowed and means the end, just as -1 does.
        if (index < -1 || index > count) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        // In a list of 3 items, both -1 and 3 insert at position 3, behind the last one.
        const int at = index == -1 ? count : index;
        c.items.insert(c.items.begin() + at, std::move(item));
        // The first item put into a list without a selection makes position 0 selected. Otherwise
        // the selection follows its item: with item 2 selected, inserting at 1 or 2 moves it to 3,
        // and inserting at 3 leaves it at 2.
        if (c.index < 0) {
            c.index = 0;
        } else if (at <= c.index) {
            ++c.index;
        }
        return static_cast<int>(UI_OK);
    });
}

}  // namespace

int InsertListItem(int panel, int control, int index, const std::string& label, int value) {
    Item item;
    item.label = label;
    item.intValue = value;
    // The false marks an integer value. A list that already holds texts refuses the item with
    // UI_ERR_VALUE.
    return InsertItem(panel, control, index, std::move(item), false);
}

int InsertListItem(int panel, int control, int index, const std::string& label,
                   const std::string& value) {
    Item item;
    item.label = label;
    item.textValue = value;
    return InsertItem(panel, control, index, std::move(item), true);
}

// Removes count items from index on, or all up to the end when count is -1. A count of 0 succeeds
// and removes nothing.
int DeleteListItem(int panel, int control, int index, int count) {
    return ChangeList(panel, control, [index, count](Control& c) {
        const int size = static_cast<int>(c.items.size());
        if (index < 0 || index >= size || count < -1) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        // last is one past the final item removed, limited to the list: with 5 items, index 3 and
        // count 10 it is 5, so two items go.
        const int last = count == -1 ? size : std::min(size, index + count);
        c.items.erase(c.items.begin() + index, c.items.begin() + last);
        // A selection behind the gap moves up with its item: deleting 2 items at index 1 turns
        // selection 4 into 2. A selection inside the gap falls back to the first item, or to -1
        // when the list is now empty. One in front of the gap stays.
        if (c.index >= last) {
            c.index -= last - index;
        } else if (c.index >= index) {
            c.index = c.items.empty() ? -1 : 0;
        }
        return static_cast<int>(UI_OK);
    });
}

int ClearListCtrl(int panel, int control) {
    return ChangeList(panel, control, [](Control& c) {
        // The value type is left as it was, but this does not bind the list: InsertItem lets the
        // next first item choose the type anew.
        c.items.clear();
        c.index = -1;
        return static_cast<int>(UI_OK);
    });
}

int GetNumListItems(int panel, int control, int& count) {
    return ReadList(panel, control, [&count](const Control& c) {
        count = static_cast<int>(c.items.size());
        return static_cast<int>(UI_OK);
    });
}

int GetCtrlIndex(int panel, int control, int& index) {
    return ReadList(panel, control, [&index](const Control& c) {
        // Returns -1 with UI_OK when nothing is selected, so a good status alone does not make the
        // index usable.
        index = c.index;
        return static_cast<int>(UI_OK);
    });
}

int SetCtrlIndex(int panel, int control, int index) {
    return ChangeList(panel, control, [index](Control& c) {
        // Since -1 is refused too, a selection cannot be removed this way; it goes when the list
        // is emptied.
        if (!ValidIndex(c, index)) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        c.index = index;
        return static_cast<int>(UI_OK);
    });
}

int GetIndexFromValue(int panel, int control, int& index, int value) {
    // On a list of texts no item matches, which gives index -1 and UI_OK rather than a type error.
    return FindItem(panel, control, index, [value](const Control& c, const Item& item) {
        return !c.textItems && item.intValue == value;
    });
}

int GetIndexFromValue(int panel, int control, int& index, const std::string& value) {
    return FindItem(panel, control, index, [&value](const Control& c, const Item& item) {
        return c.textItems && item.textValue == value;
    });
}

int GetValueFromIndex(int panel, int control, int index, int& value) {
    // The false asks for a list of integers; a text list answers UI_ERR_VALUE and value stays
    // untouched.
    return ReadItem(panel, control, index, false,
                    [&value](const Item& item) { value = item.intValue; });
}

int GetValueFromIndex(int panel, int control, int index, std::string& value) {
    return ReadItem(panel, control, index, true,
                    [&value](const Item& item) { value = item.textValue; });
}

int GetLabelFromIndex(int panel, int control, int index, std::string& label) {
    // Labels exist whatever the type of the values, so this goes through ReadList and skips the
    // type test of ReadItem.
    return ReadList(panel, control, [index, &label](const Control& c) {
        if (!ValidIndex(c, index)) {
            return static_cast<int>(UI_ERR_INDEX);
        }
        label = c.items[static_cast<std::size_t>(index)].label;
        return static_cast<int>(UI_OK);
    });
}

int SelectListItemByLabel(int panel, int control, const std::string& label) {
    // The first of several equal labels wins. Without a match the selection is kept and, as the
    // status is an error, no change is marked.
    return ChangeList(panel, control, [&label](Control& c) {
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            if (c.items[i].label == label) {
                c.index = static_cast<int>(i);
                return static_cast<int>(UI_OK);
            }
        }
        return static_cast<int>(UI_ERR_VALUE);
    });
}

// Pictures -------------------------------------------------------------------

int GetCtrlBitmap(int panel, int control, int& bitmap) {
    return ReadControl(panel, control, [&bitmap](const Control& c) {
        // Kinds that cannot show a picture are refused, so bitmap is written only for those that
        // can.
        if (!HasImage(c.kind)) {
            return static_cast<int>(UI_ERR_KIND);
        }
        bitmap = c.image;
        return static_cast<int>(UI_OK);
    });
}

int SetCtrlBitmap(int panel, int control, int bitmap) {
    // Checked before the model's lock: the image registry has its own.
    if (bitmap < 0 || (bitmap > 0 && GetBitmapImageName(bitmap).empty())) {
        return UI_ERR_VALUE;
    }
    return ChangeControl(panel, control, [bitmap](Control& c, bool&) {
        // The kind can be tested only here, once the control has been found under the lock; an
        // unknown image is therefore reported ahead of a wrong panel or control.
        if (!HasImage(c.kind)) {
            return static_cast<int>(UI_ERR_KIND);
        }
        c.image = bitmap;
        return static_cast<int>(UI_OK);
    });
}
