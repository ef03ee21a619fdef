// Virtual operations shared by CMyWidget and CMyDialog: move and resize areas,
// their cursor shapes, the nine-patch corner size of the background and the
// part of the window the background is drawn in.
#pragma once

#define KG_SKINNED_FRAME_VIRTUALS                                                                                      \
    virtual bool IsMouseTracking()                                                                                     \
    {                                                                                                                  \
        return false;                                                                                                  \
    }                                                                                                                  \
    virtual bool IsMovable();                                                                                          \
    virtual QRect GetMoveRect()                                                                                        \
    {                                                                                                                  \
        return rect();                                                                                                 \
    }                                                                                                                  \
    virtual int GetMoveCursorShape()                                                                                   \
    {                                                                                                                  \
        return 0;                                                                                                      \
    }                                                                                                                  \
    virtual bool IsResizable()                                                                                         \
    {                                                                                                                  \
        return false;                                                                                                  \
    }                                                                                                                  \
    virtual int GetResizeBorderWidth()                                                                                 \
    {                                                                                                                  \
        return 10;                                                                                                     \
    }                                                                                                                  \
    virtual QRect GetRightBorderRect()                                                                                 \
    {                                                                                                                  \
        return FrameRightRect(rect(), GetResizeBorderWidth());                                                         \
    }                                                                                                                  \
    virtual int GetRightBorderCursorShape()                                                                            \
    {                                                                                                                  \
        return 0;                                                                                                      \
    }                                                                                                                  \
    virtual QRect GetBottomBorderRect()                                                                                \
    {                                                                                                                  \
        return FrameBottomRect(rect(), GetResizeBorderWidth());                                                        \
    }                                                                                                                  \
    virtual int GetBottomBorderCursorShape()                                                                           \
    {                                                                                                                  \
        return 0;                                                                                                      \
    }                                                                                                                  \
    virtual QRect GetTopBorderRect()                                                                                   \
    {                                                                                                                  \
        return FrameTopRect(rect(), GetResizeBorderWidth());                                                           \
    }                                                                                                                  \
    virtual int GetTopBorderCursorShape()                                                                              \
    {                                                                                                                  \
        return 0;                                                                                                      \
    }                                                                                                                  \
    virtual QRect GetLeftBorderRect()                                                                                  \
    {                                                                                                                  \
        return FrameLeftRect(rect(), GetResizeBorderWidth());                                                          \
    }                                                                                                                  \
    virtual int GetLeftBorderCursorShape()                                                                             \
    {                                                                                                                  \
        return 0;                                                                                                      \
    }                                                                                                                  \
    virtual QRect GetBottomRightCornerRect()                                                                           \
    {                                                                                                                  \
        return FrameBottomRightRect(rect(), GetResizeBorderWidth());                                                   \
    }                                                                                                                  \
    virtual int GetBottomRightCornerCursorShape()                                                                      \
    {                                                                                                                  \
        return 0;                                                                                                      \
    }                                                                                                                  \
    virtual QRect GetBottomLeftCornerRect()                                                                            \
    {                                                                                                                  \
        return FrameBottomLeftRect(rect(), GetResizeBorderWidth());                                                    \
    }                                                                                                                  \
    virtual int GetBottomLeftCornerCursorShape()                                                                       \
    {                                                                                                                  \
        return 0;                                                                                                      \
    }                                                                                                                  \
    virtual QRect GetTopRightCornerRect()                                                                              \
    {                                                                                                                  \
        return FrameTopRightRect(rect(), GetResizeBorderWidth());                                                      \
    }                                                                                                                  \
    virtual int GetTopRightCornerCursorShape()                                                                         \
    {                                                                                                                  \
        return 0;                                                                                                      \
    }                                                                                                                  \
    virtual QRect GetTopLeftCornerRect()                                                                               \
    {                                                                                                                  \
        return FrameTopLeftRect(rect(), GetResizeBorderWidth());                                                       \
    }                                                                                                                  \
    virtual int GetTopLeftCornerCursorShape()                                                                          \
    {                                                                                                                  \
        return 0;                                                                                                      \
    }                                                                                                                  \
    virtual void GetBackgroundMargins(int& cornerWidth, int& cornerHeight)                                             \
    {                                                                                                                  \
        cornerWidth = 0;                                                                                               \
        cornerHeight = 0;                                                                                              \
    }                                                                                                                  \
    virtual QRect GetBackgroundRect()                                                                                  \
    {                                                                                                                  \
        return rect();                                                                                                 \
    }
