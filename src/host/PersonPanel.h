#pragma once
#include "PersonSelection.h"
#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace korva::platform {
class DravikGrid;
class KeyedTree;
} // namespace korva::platform

namespace korva::host {

// The left panel of every workbench: the mode combo, the department tree (or team list), the
// buttons 全选 and 反选 and the person list, painted from its PersonSelection. A workbench
// gives its preset and listens to the signals; it reads the selection from the model, never
// from the grid's paint.
class PersonPanel : public QWidget {
    Q_OBJECT
public:
    PersonPanel(korva::platform::Connection& conn, const PersonPreset& preset, QWidget* parent = nullptr,
                PersonSelection::RightsFilter rights = {});
    ~PersonPanel() override;

    PersonSelection& selection() { return *m_model; }
    const PersonPreset& preset() const { return m_model->preset(); }

    QLabel* lblMode;
    QComboBox* comSelMean;
    QCheckBox* chkAll = nullptr; // classic: "所有人员" instead of the fifth mode
    korva::platform::KeyedTree* TvwDept;
    QListWidget* LstClass = nullptr; // teams as a list
    QPushButton* cmdSelAll;
    QPushButton* cmdInvertSel;
    korva::platform::DravikGrid* SGrdWorker = nullptr; // none in the direct form

    // The mode chosen (-1 in classic while "所有人员" is ticked).
    int modeIndex() const;
    // Chooses a mode as the clerk does in the combo.
    void chooseMode(PersonMode mode);

    void setSelectionEnabled(bool enabled);
    int selectedCount() const { return m_model->selectedCount(); } // CountSelectedPersons
    void clearSelection();

    // The writers; a failure is shown and answers false.
    bool writeSelectedPersons();
    bool writeShownPersons(int page, int pageSize);
    bool savePersonsWithRule();
    bool removeNonServingPersons();
    bool writeDirect();

signals:
    void nodeClicked(const QString& key);
    void teamClicked(const QString& code);
    void listFilled(int persons);
    void selectionChanged(korva::host::PersonGesture gesture);
    // The direct form: a node, team, typed codes or condition became the choice.
    void choiceMade();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void onModeChosen(int index);
    void showDepartments();
    void showTeams();
    void askCodes();
    void askCondition();
    void showAll();
    void backToDepartment();
    void hideTree();
    void buildTree();
    void fillTeams();
    void onNodeClick(int index);
    void onTeamClick();
    void onGridClick();
    void onAllChecked(bool on);
    // Shows the outcome of a listing: the message, else the list.
    void afterListing(const QString& message);
    void fillGrid();
    void paintRows();
    void changed(PersonGesture gesture);
    void setColumnWidths();
    bool report(const QString& message);

    std::unique_ptr<PersonSelection> m_model;
    bool m_treeBuilt = false;
};

} // namespace korva::host
