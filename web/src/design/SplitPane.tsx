import { useState, type ReactNode } from "react";
import { Group, Panel, Separator } from "react-resizable-panels";
import { joinClasses } from "./join-classes";
import { readSplitLayout, splitPanelIds, writeSplitLayout } from "./split-layout";
import "./SplitPane.css";

export interface SplitPaneProps {
  id: string;
  orientation?: "horizontal" | "vertical";
  first: ReactNode;
  second: ReactNode;
  defaultSizes?: [number, number];
  minSizes?: [number, number];
  maxFirst?: number;
  className?: string;
}

export function SplitPane({
  id,
  orientation = "horizontal",
  first,
  second,
  defaultSizes = [50, 50],
  minSizes = [120, 120],
  maxFirst,
  className,
}: SplitPaneProps) {
  const [firstId, secondId] = splitPanelIds(id);
  // Read once per mount; later resizes are the group's own state.
  const [saved] = useState(() => readSplitLayout(id));
  return (
    <Group
      id={id}
      orientation={orientation}
      className={joinClasses("vn-split", `vn-split--${orientation}`, className)}
      defaultLayout={saved ?? undefined}
      onLayoutChanged={(layout, meta) => {
        if (meta.isUserInteraction) writeSplitLayout(id, layout);
      }}
    >
      <Panel id={firstId} defaultSize={`${defaultSizes[0]}%`} minSize={minSizes[0]} maxSize={maxFirst}>
        {first}
      </Panel>
      <Separator className="vn-split__separator" />
      <Panel id={secondId} defaultSize={`${defaultSizes[1]}%`} minSize={minSizes[1]}>
        {second}
      </Panel>
    </Group>
  );
}
