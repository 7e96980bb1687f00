#pragma once
// The settings the mixer gives the composition that plays in a cell. The cell's content unit holds the
// composition; this is the one door through which the mixer reaches it, so the mix settings are passed in one
// place and nothing else needs to know how the unit is made.

class FxPOmbrile;

class IRaveloxComposition {
public:
    virtual ~IRaveloxComposition() = default;
    virtual void setTempo(int bpm) = 0;
    virtual void setGlobalRoot(const char* root) = 0;
    virtual void setRootIndex(int n) = 0;
    virtual void setPitchOffset(int n) = 0;
    virtual void setHarmonizeWithOthers(bool on) = 0;
    virtual void setOthersHarmonizeWithMe(bool on) = 0;
    virtual void setScaleOverride(bool enable, const char* text) = 0;
    virtual void setHarmonyOverride(bool enable, const char* text) = 0;
    virtual bool setPieceParameter(int id, const char* text) = 0;
    // A playing piece takes its new length now rather than at its next start.
    virtual void refreshLength() = 0;
};

// Over a composition unit.
class RaveloxOmbrileComposition : public IRaveloxComposition {
public:
    explicit RaveloxOmbrileComposition(FxPOmbrile* unit = nullptr) : unit(unit) {}
    void retarget(FxPOmbrile* u) { unit = u; }
    void setTempo(int bpm) override;
    void setGlobalRoot(const char* root) override;
    void setRootIndex(int n) override;
    void setPitchOffset(int n) override;
    void setHarmonizeWithOthers(bool on) override;
    void setOthersHarmonizeWithMe(bool on) override;
    void setScaleOverride(bool enable, const char* text) override;
    void setHarmonyOverride(bool enable, const char* text) override;
    bool setPieceParameter(int id, const char* text) override;
    void refreshLength() override;

private:
    FxPOmbrile* unit;
};
