set client_min_messages = warning;
-- The pipeline stages of a board live in its settings ("pipeline", a list of stage objects with
-- camelCase keys). A board that never changed them shows the five built-in stages; the first change
-- writes those out before applying itself. Each procedure writes the board row exactly once, so a
-- client can count the change notices its own call causes. They run with the caller's rights: a
-- board the caller may not change is refused with 42501. Safe to run again.

create or replace function public.planner_default_pipeline() returns jsonb
language sql immutable as $$
  select '[
    {"key": "idea", "label": "Idea", "colorKey": "stone", "icon": "Lightbulb", "builtin": true, "visible": true},
    {"key": "scripting", "label": "Scripting", "colorKey": "teal", "icon": "PenLine", "builtin": true, "visible": true},
    {"key": "script_done", "label": "Script Done", "colorKey": "amber", "icon": "FileCheck", "builtin": true, "visible": true},
    {"key": "in_production", "label": "In Production", "colorKey": "orange", "icon": "Video", "builtin": true, "visible": true},
    {"key": "in_editing", "label": "In Editing", "colorKey": "rose", "icon": "Scissors", "builtin": true, "visible": true}
  ]'::jsonb
$$;

-- The board row locked for the change, refused when the caller cannot see or change it.
create or replace function public.planner_board_for_stage_change(p_board_id uuid) returns public.planner_boards
language plpgsql set search_path = public as $$
declare
  board public.planner_boards;
begin
  if p_board_id is null then
    raise exception 'planner: a board is required' using errcode = '22004';
  end if;
  select * into board from public.planner_boards b where b.id = p_board_id for update;
  if not found or not public.can_write_scoped(board.user_id, board.organization_id) then
    raise exception 'planner: you can''t change the stages of this board' using errcode = '42501';
  end if;
  return board;
end $$;

-- The stored pipeline, or the built-in stages when the board has none yet.
create or replace function public.planner_board_pipeline(board public.planner_boards) returns jsonb
language sql immutable as $$
  select case
    when jsonb_typeof(board.settings) = 'object' and jsonb_typeof(board.settings -> 'pipeline') = 'array'
      then board.settings -> 'pipeline'
    else public.planner_default_pipeline()
  end
$$;

create or replace function public.planner_write_pipeline(p_board_id uuid, pipeline jsonb) returns void
language plpgsql set search_path = public as $$
begin
  update public.planner_boards b
     set settings = jsonb_set(case when jsonb_typeof(b.settings) = 'object' then b.settings else '{}'::jsonb end,
                              '{pipeline}', pipeline)
   where b.id = p_board_id;
  if not found then
    raise exception 'planner: you can''t change the stages of this board' using errcode = '42501';
  end if;
end $$;

-- One stage as the procedures answer it.
create or replace function public.planner_stage_row(p_board_id uuid, stage jsonb, stage_position integer) returns jsonb
language sql immutable as $$
  select jsonb_strip_nulls(jsonb_build_object(
    'id', stage ->> 'key',
    'board_id', p_board_id,
    'key', stage ->> 'key',
    'label', coalesce(stage ->> 'label', ''),
    'color_key', coalesce(stage ->> 'colorKey', 'stone'),
    'icon', stage ->> 'icon',
    'position', stage_position,
    'visible', coalesce((stage ->> 'visible')::boolean, true),
    'builtin', coalesce((stage ->> 'builtin')::boolean, false)))
$$;

create or replace function public.add_pipeline_stage(p_board_id uuid, p_label text, p_color_key text, p_icon text)
returns jsonb
language plpgsql set search_path = public as $$
declare
  board public.planner_boards := public.planner_board_for_stage_change(p_board_id);
  pipeline jsonb := public.planner_board_pipeline(board);
  label text := btrim(coalesce(p_label, ''), E' \t\r\n');
  stage jsonb;
begin
  if label = '' then
    raise exception 'planner: a stage needs a name' using errcode = '23514';
  end if;
  stage := jsonb_strip_nulls(jsonb_build_object(
    'key', 'stage_' || left(replace(gen_random_uuid()::text, '-', ''), 8),
    'label', label,
    'colorKey', coalesce(nullif(p_color_key, ''), 'stone'),
    'icon', p_icon,
    'builtin', false,
    'visible', true));
  perform public.planner_write_pipeline(p_board_id, pipeline || jsonb_build_array(stage));
  return public.planner_stage_row(p_board_id, stage, jsonb_array_length(pipeline));
end $$;

-- A null parameter leaves its field as it is.
create or replace function public.update_pipeline_stage(p_board_id uuid, p_key text, p_label text, p_color_key text,
                                                        p_icon text, p_visible boolean)
returns jsonb
language plpgsql set search_path = public as $$
declare
  board public.planner_boards := public.planner_board_for_stage_change(p_board_id);
  pipeline jsonb := public.planner_board_pipeline(board);
  stage_index integer;
  stage jsonb;
  label text := btrim(p_label, E' \t\r\n');
begin
  select i - 1 into stage_index
    from jsonb_array_elements(pipeline) with ordinality as s(value, i)
   where s.value ->> 'key' = p_key
   order by i
   limit 1;
  if stage_index is null then
    raise exception 'planner: this board has no stage "%"', p_key using errcode = 'P0002';
  end if;
  if label = '' then
    raise exception 'planner: a stage needs a name' using errcode = '23514';
  end if;
  stage := pipeline -> stage_index;
  if label is not null then stage := stage || jsonb_build_object('label', label); end if;
  if p_color_key is not null then stage := stage || jsonb_build_object('colorKey', p_color_key); end if;
  if p_icon is not null then stage := stage || jsonb_build_object('icon', p_icon); end if;
  if p_visible is not null then stage := stage || jsonb_build_object('visible', p_visible); end if;
  perform public.planner_write_pipeline(p_board_id, jsonb_set(pipeline, array[stage_index::text], stage));
  return public.planner_stage_row(p_board_id, stage, stage_index);
end $$;

-- The listed stages first, in the given order (unknown keys skipped, a key listed twice placed once),
-- then the others in their old order.
create or replace function public.reorder_pipeline_stages(p_board_id uuid, p_ordered_keys text[]) returns void
language plpgsql set search_path = public as $$
declare
  board public.planner_boards := public.planner_board_for_stage_change(p_board_id);
  pipeline jsonb := public.planner_board_pipeline(board);
  reordered jsonb;
begin
  with stages as (
    select s.value, s.i, min(s.i) over (partition by s.value ->> 'key') as first_i
      from jsonb_array_elements(pipeline) with ordinality as s(value, i)
  ), listed as (
    select k.key, min(k.n) as n
      from unnest(coalesce(p_ordered_keys, '{}'::text[])) with ordinality as k(key, n)
     group by k.key
  )
  select coalesce(jsonb_agg(st.value order by (l.n is null), l.n, st.i), '[]'::jsonb) into reordered
    from stages st
    left join listed l on l.key = st.value ->> 'key'
   where l.n is null or st.i = st.first_i;
  perform public.planner_write_pipeline(p_board_id, reordered);
end $$;

-- Removes every stage with the key and moves its cards to the fallback; answers how many moved.
create or replace function public.delete_pipeline_stage(p_board_id uuid, p_key text, p_fallback_key text)
returns integer
language plpgsql set search_path = public as $$
declare
  board public.planner_boards := public.planner_board_for_stage_change(p_board_id);
  pipeline jsonb := public.planner_board_pipeline(board);
  moved integer;
begin
  if p_key is null or p_fallback_key is null or btrim(p_fallback_key) = '' or p_key = p_fallback_key then
    raise exception 'planner: a stage needs another stage to take its cards' using errcode = '22023';
  end if;
  update public.planner_cards c set status = p_fallback_key where c.board_id = p_board_id and c.status = p_key;
  get diagnostics moved = row_count;
  perform public.planner_write_pipeline(
    p_board_id,
    coalesce((select jsonb_agg(s.value order by s.i)
                from jsonb_array_elements(pipeline) with ordinality as s(value, i)
               where s.value ->> 'key' is distinct from p_key), '[]'::jsonb));
  return moved;
end $$;
