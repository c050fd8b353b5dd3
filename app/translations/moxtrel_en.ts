<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
<context>
    <name>Messages</name>
    <message>
        <source>Не найден файл настроек config.cfg</source>
        <translation>The settings file config.cfg was not found.</translation>
    </message>
    <message>
        <source>Введите путь к текстурам игры Stalker в файл config.cfg</source>
        <translation>Enter the path to the textures of the game Stalker in the file config.cfg.</translation>
    </message>
    <message>
        <source>Файл настроек: %1
Папку текстур задаёт и пункт меню File &gt; &quot;Texture Folders…&quot;.</source>
        <translation>The settings file is %1
File &gt; &quot;Texture Folders…&quot; sets the texture folder too.</translation>
    </message>
    <message>
        <source>Ошибка при инициализации DirectInput!</source>
        <translation>The keyboard input could not be started!</translation>
    </message>
    <message>
        <source>Потеряно устройство управления!</source>
        <translation>The keyboard input was lost!</translation>
    </message>
    <message>
        <source>Не удалось создать контекст OpenGL!</source>
        <translation>The OpenGL context could not be created!</translation>
    </message>
    <message>
        <source>Не удалось сохранить настройки.
%1</source>
        <translation>The settings could not be saved.
%1</translation>
    </message>
    <message>
        <source>Не удалось сохранить изображение %1:
%2</source>
        <translation>The image could not be saved as %1:
%2</translation>
    </message>
    <message>
        <source>Не удалось экспортировать модель в %1:
%2</source>
        <translation>The model could not be exported to %1:
%2</translation>
    </message>
    <message>
        <source>Нет модели для экспорта</source>
        <translation>There is no model to export.</translation>
    </message>
    <message>
        <source>Ошибка!</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Не удалось открыть файл %1: %2</source>
        <translation>The file %1 cannot be opened: %2</translation>
    </message>
    <message>
        <source>Не удалось открыть файл движений %1:
%2</source>
        <translation>The motion file %1 cannot be opened:
%2</translation>
    </message>
    <message>
        <source>Файл не найден: %1</source>
        <translation>File not found: %1</translation>
    </message>
    <message>
        <source>Уровень %1 не открыт: %2</source>
        <translation>The level %1 was not opened: %2</translation>
    </message>
    <message>
        <source>Файл %1 не является моделью .ogf: в начале нет заголовка версии 4</source>
        <translation>The file %1 is not an .ogf model: it does not begin with a header of version 4.</translation>
    </message>
    <message>
        <source>Не удалось прочитать файл настроек config.cfg: %1</source>
        <translation>The settings file config.cfg cannot be read: %1</translation>
    </message>
    <message>
        <source>Откройте модель .ogf: File &gt; Open (Ctrl+O) или перетащите файл в окно</source>
        <translation>Open an .ogf model: File &gt; Open (Ctrl+O), or drop a file on the window</translation>
    </message>
    <message>
        <source>- Загрузка .GEOM</source>
        <translation>- Loading .GEOM</translation>
    </message>
    <message>
        <source>- Поддержка шейдеров</source>
        <translation>- Shader support</translation>
    </message>
    <message>
        <source>- Поддержка анимации модели</source>
        <translation>- Model animation</translation>
    </message>
    <message>
        <source>- Освещение сцены</source>
        <translation>- Scene lighting</translation>
    </message>
    <message>
        <source>- Рендер модели в спрайт</source>
        <translation>- Rendering the model to a sprite</translation>
    </message>
</context>
</TS>
