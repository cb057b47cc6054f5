#!/usr/bin/python3
"""Reads the Vantorix window through the accessibility bus (AT-SPI), as a screen reader does.

  window_probe.py --status
      prints the status line, or nothing while the window is not on the bus yet

Each run reads the tree anew: without an event loop the client's cache never learns of
changes, so whoever waits for something calls this again.
  window_probe.py --check [--apps N]
      checks that every control is reachable by its role and name, and that the status line,
      the table (N rows) and the text boxes can be read; prints what is missing and exits 1
"""
import argparse
import sys

import pyatspi

APPLICATION = "vantorix"


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def find_frame():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == APPLICATION and app.childCount:
            return app.getChildAtIndex(0)
    return None


def nodes(frame):
    return [(node.getRoleName(), node.name, node) for node in walk(frame)]


def status_line(frame):
    # The status line is the label beside "Отменить", the last label of the window.
    labels = [name for role, name, _ in nodes(frame) if role == "label"]
    return labels[-1] if labels else ""


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


EXPECTED = [
    ("frame", "Вантрикс — Windows (пробный выпуск)"),
    ("label", "Вантрикс"),
    ("label", "iPhone:"),
    ("combo box", None),  # named by its current entry once a phone is selected
    ("push button", "Обновить"),
    ("push button", "История устройств…"),
    ("push button", "Войти…"),
    ("push button", "Выйти"),
    ("page tab", "Приложения"),
    ("page tab", "Устройство"),
    ("page tab", "Помощь"),
    ("text", "Поиск приложений"),
    ("table", "Приложения на iPhone"),
    ("table column header", "Приложение"),
    ("table column header", "Версия на iPhone"),
    ("check box", "Запрашивать версию, установленную на iPhone, если её номер доступен"),
    ("push button", "Загрузить IPA…"),
    ("push button", "Загрузить все…"),
    ("push button", "Другие версии…"),
    ("push button", "Установить IPA…"),
    ("push button", "Удалить с iPhone…"),
    ("push button", "Получить сведения об iPhone"),
    ("push button", "Забыть этот компьютер"),
    ("text", "Сведения об iPhone"),
    ("text", "Справка"),
    ("push button", "Драйверы Apple / iTunes"),
    ("push button", "Поддержка в Telegram"),
    ("push button", "Страница и обновления"),
    ("progress bar", "Выполняется операция"),
    ("push button", "Отменить"),
]


def check(frame, apps):
    found = nodes(frame)
    problems = [f"no {role} named {name!r}" for role, name in EXPECTED
                if not any(r == role and name in (None, n) for r, n, _ in found)]
    by_name = {(r, n): node for r, n, node in found}
    if not status_line(frame):
        problems.append("the status line is empty")
    table = by_name.get(("table", "Приложения на iPhone"))
    if table is not None and apps is not None:
        rows = table.queryTable().nRows
        if rows != apps:
            problems.append(f"the table has {rows} rows, not {apps}")
        elif rows and not table.queryTable().getAccessibleAt(0, 0).name:
            problems.append("the table's first cell has no text")
    for name in ("Сведения об iPhone", "Справка"):
        box = by_name.get(("text", name))
        if box is not None and not text_of(box):
            problems.append(f"the text box {name!r} reads empty")
    for problem in problems:
        print(problem)
    print(f"{len(EXPECTED) - len([p for p in problems if p.startswith('no ')])} of {len(EXPECTED)} controls found")
    return 1 if problems else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--status", action="store_true")
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--apps", type=int)
    options = parser.parse_args()
    frame = find_frame()
    if options.status:
        print(status_line(frame) if frame is not None else "")
        return
    if frame is None:
        sys.exit("the window is not on the accessibility bus")
    if options.check:
        sys.exit(check(frame, options.apps))


if __name__ == "__main__":
    main()
